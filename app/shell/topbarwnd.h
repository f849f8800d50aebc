// The banner across the top of the main window, 123 px high, with one tab button for each main page. A tab click
// posts WM_TOPBAR_SELECT with the tab's index to the parent (the main frame). While the recovery page is shown the
// banner names the recovery module in use.
#pragma once

#include "app/controls/coolbuttonbackground.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <cstdint>

class CCoolButton;
class QFont;

class CTopBarWnd : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 123;
    static constexpr int kTabCount = 3;
    static constexpr int kTabWidth = 120;
    static constexpr int kTabHeight = 32;
    static constexpr int kFirstTabId = 12345;

    explicit CTopBarWnd(QWidget* parent = nullptr);
    ~CTopBarWnd() override;

    // Creates the bar's window as a child of the parent at the rectangle, with its tabs.
    bool Create(QWidget* parent, const QRect& rect);

    // Gives the tab the selected look and the others the plain look, then repaints the bar.
    void SelectTab(int index);
    void SetFont(const QFont* font);
    const QFont* GetFont() const { return m_pFont; }
    CCoolButton* GetTab(int index) const;
    // The caption drawn now ("You are using: ..."), empty while the recovery page is not shown.
    QString GetCaption() const;

    // A tab's command (control ids 12345 to 12349): select it and tell the parent.
    void OnTabCommand(int id);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_banner;
    QImage m_bannerEnd;
    std::array<CCoolButton*, kTabCount> m_tabs{};
    CCoolButtonBackground m_tabSkin;
    const QFont* m_pFont = nullptr;
};
