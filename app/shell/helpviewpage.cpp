/*
 * Shows the program's HTML help in a text browser, loading local links in place and passing other
 * links to OpenOrReport.
 */
#include "app/shell/helpviewpage.h"

#include "platform/files.h"
#include "app/controls/urlopener.h"

#include <QFileInfo>
#include <QUrl>

CHelpViewPage* CHelpViewPage::CreateObject()
{
    return new CHelpViewPage();
}

CHelpViewPage::CHelpViewPage() : QTextBrowser(nullptr)
{
    // With this off a click only emits anchorClicked. Left on, the browser would also follow each
    // link itself, before OnAnchorClicked could tell local pages from web links.
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &CHelpViewPage::OnAnchorClicked);
}

bool CHelpViewPage::Create(QWidget* parent, const QRect& rect)
{
    setParent(parent);
    hide();
    setGeometry(rect);
    m_bWindow = true;
    return true;
}

void CHelpViewPage::Destroy()
{
    hide();
    m_bWindow = false;
}

QString CHelpViewPage::HelpIndexPath()
{
    return QString::fromStdString(plat::ProgramFolder()) + "/help/English/index.html";
}

void CHelpViewPage::OnInitialUpdate()
{
    const QString path = HelpIndexPath();
    if (QFileInfo(path).isFile()) {
        setSource(QUrl::fromLocalFile(path));
        return;
    }
    setHtml(QString("<h3>The help page cannot be shown.</h3><p>It was not found at %1.</p>").arg(path.toHtmlEscaped()));
}

void CHelpViewPage::OnAnchorClicked(const QUrl& url)
{
    // A relative link is completed from the shown page: "scan.html" clicked in
    // help/English/index.html becomes help/English/scan.html.
    QUrl target = source().resolved(url);
    if (target.isLocalFile() || target.scheme().isEmpty()) {
        setSource(target);
        return;
    }
    OpenOrReport(this, target.toString().toStdString(), kIdsLinkNotOpened);
}
