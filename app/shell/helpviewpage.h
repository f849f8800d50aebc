// The "Case Study" page (main page 2): the HTML help beside the program, help/English/index.html. Its links to
// other help pages open in place; web and mail links open in the desktop's programs.
#pragma once

#include "app/controls/singleview.h"

#include <QTextBrowser>

class CHelpViewPage : public QTextBrowser, public CSingleView {
    Q_OBJECT
public:
    // The class factory: a new page object without a window.
    static CHelpViewPage* CreateObject();

    // Creates the page's window as a hidden child of the parent; false when it cannot be made.
    bool Create(QWidget* parent, const QRect& rect);
    bool HasWindow() const { return m_bWindow; }
    // Starts loading the help page.
    void OnInitialUpdate();
    // The help page's path beside the program.
    static QString HelpIndexPath();

    QWidget* GetWnd() override { return this; }
    void Destroy() override;

protected:
    CHelpViewPage();

private:
    void OnAnchorClicked(const QUrl& url);

    bool m_bWindow = false;
};
