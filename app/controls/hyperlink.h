// A text that opens a web or mail address when clicked. It takes over a plain label of a dialog template: an empty
// address takes the label's text and an empty text the address; it is underlined while the mouse is over it and
// turns to the visited colour after it was opened once.
#pragma once

#include "app/controls/subclassedcontrol.h"

#include <QBasicTimer>
#include <QColor>
#include <QFont>
#include <QLabel>

#include <string>

class CHyperLink : public QLabel, public ISubclassedControl {
    Q_OBJECT
public:
    enum Underline { kUnderlineHover = -1, kUnderlineNever = 0, kUnderlineAlways = 1 };

    explicit CHyperLink(QWidget* parent = nullptr);

    void PreSubclassWindow() override;

    // Stores the target; once subclassed, fits the control to its text and shows the target as its tooltip.
    void SetURL(const std::string& url);
    const std::string& GetURL() const { return m_url; }
    void SetVisited(bool visited);
    bool GetVisited() const { return m_bVisited; }
    void SetUnderline(int mode);
    int GetUnderline() const { return m_underline; }
    void SetAutoSize(bool fit) { m_bAdjustToFit = fit; }
    // Opens the target through the desktop; true when it was taken over. When it was not, a message box owned by
    // the window says so.
    static bool OpenURL(QWidget* owner, const std::string& target);
    // The colour the text has now.
    QColor CurrentColor() const;
    bool IsOver() const { return m_bOverControl; }

    // Keeps the control's corner (or its centre or right edge, by its alignment) and makes it as large as its text
    // in the underlined font.
    void FitWindowToText();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void OnClicked();
    void ApplyColor();
    void SetLinkFont(const QFont& font);

    QColor m_linkColor{0, 0, 238};
    QColor m_visitedColor{85, 26, 139};
    QColor m_hoverColor{255, 0, 0};
    bool m_bOverControl = false;
    bool m_bVisited = false;
    int m_underline = kUnderlineHover;
    bool m_bAdjustToFit = true;
    std::string m_url;
    QFont m_underlineFont;
    QFont m_standardFont;
    bool m_bSubclassed = false;
    bool m_bMouseInside = false;
    QBasicTimer m_hoverTimer;
};
