/*
 * Shows the quick-help text in a read-only editor that is created when the page is initialised and
 * follows the page's size from then on. A file that cannot be opened leaves the editor empty, and
 * the page still comes up.
 */
#include "app/shell/vieweulapagedlg.h"

#include "platform/files.h"
#include "app/preview/rtfreader.h"

#include <QFile>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>

CViewEULAPageDlg::CViewEULAPageDlg(QWidget* parent) : CColorfulPage(170, parent)
{
}

QString CViewEULAPageDlg::QuickHelpPath()
{
    return QString::fromStdString(plat::ProgramFolder()) + "/QuickHelp.RTF";
}

bool CViewEULAPageDlg::OnInitDialog()
{
    CColorfulPage::OnInitDialog();
    // The editor is 10 px smaller each way and centred: a page 500 px wide gives it 490 px from x
    // = 5.
    QRect area = rect().adjusted(0, 0, -10, -10);
    m_pRichEdit = new QTextEdit(this);
    m_pRichEdit->setReadOnly(true);
    m_pRichEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_pRichEdit->setGeometry((width() - area.width()) / 2, (height() - area.height()) / 2, area.width(),
                             area.height());
    QFile file(QuickHelpPath());
    if (file.open(QIODevice::ReadOnly)) {
        CRtfReader::Read(file.read(kMaxFileSize), m_pRichEdit->document());
        // The top of the text, also after later layouts: the caret, which the view follows, goes to the start.
        m_pRichEdit->moveCursor(QTextCursor::Start);
        m_pRichEdit->verticalScrollBar()->setValue(0);
        file.close();
    }
    m_pRichEdit->show();
    return true;
}

void CViewEULAPageDlg::resizeEvent(QResizeEvent* event)
{
    CColorfulPage::resizeEvent(event);
    // A resize can arrive before OnInitDialog has made the editor.
    if (m_pRichEdit != nullptr)
        m_pRichEdit->setGeometry(rect());
}
