#include "app/shell/checkupdatedlg.h"

#include "app/controls/appresources.h"
#include "platform/files.h"
#include "app/controls/messageboxids.h"
#include "platform/stringtable.h"
#include "resources/stringids.h"

#include "ui_171.h"

#include <QEventLoop>
#include <QLabel>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kClientWidth = 350;
constexpr int kClientHeight = 111;
constexpr int kBannerHeight = 95;

// Waits for the signal of the object while the network and timers run; the dialog takes no input meanwhile.
template <typename Object>
void WaitFor(Object& object, void (Object::*finished)())
{
    QEventLoop loop;
    QObject::connect(&object, finished, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

CCheckUpdateDlg::CCheckUpdateDlg(QWidget* parent) : CDialogBase(171, parent), m_banner(LoadBitmapResource(134))
{
    m_pMemDC = std::make_unique<CMemDC>(m_banner, 0, 0);
}

CCheckUpdateDlg::~CCheckUpdateDlg() = default;

void CCheckUpdateDlg::SetupTemplate()
{
    m_ui = std::make_unique<Ui::Template171>();
    m_ui->setupUi(this);
}

std::string CCheckUpdateDlg::ProgramDir() const
{
    return plat::ProgramFolder();
}

QString CCheckUpdateDlg::GetStatusText() const
{
    return m_ui ? m_ui->c1004->text() : QString();
}

void CCheckUpdateDlg::SetStatus(uint32_t stringId)
{
    m_ui->c1004->setText(QString::fromStdString(plat::LoadString(stringId)));
    m_ui->c1004->repaint();
}

bool CCheckUpdateDlg::OnInitDialog()
{
    CDialogBase::OnInitDialog();

    // The client area is 350 x 111 px: the banner's top and the status line under it.
    setFixedSize(kClientWidth, kClientHeight);
    m_ui->c1004->setGeometry(10, kBannerHeight, kClientWidth - 10, kClientHeight - kBannerHeight);
    CenterWindow();
    show();
    repaint();

    SetStatus(kIdsChecking);
    CUpdateCheck check(ProgramDir(), TimeoutMs());
    check.Start();
    WaitFor(check, &CUpdateCheck::Finished);
    if (check.GetOutcome() == CUpdateCheck::kFailed) {
        SetStatus(kIdsCheckFailed);
        QThread::msleep(ResultPauseMs());
        EndDialog(IDCANCEL);
        return true;
    }
    SetStatus(kIdsCheckSucceeded);
    QThread::msleep(ResultPauseMs());
    if (check.GetOutcome() != CUpdateCheck::kNewer) {
        EndDialog(IDCANCEL);
        return true;
    }
    // The program ends only for an updater that started; a reply alone never ends it.
    if (!CUpdateCheck::StartUpdater(ProgramDir())) {
        EndDialog(kResultNoUpdater);
        return true;
    }
    EndDialog(IDOK);
    EndProcess(0);
    return true;
}

bool CCheckUpdateDlg::DownloadFile(const std::string& url, char* buffer, uint32_t size)
{
    if (buffer == nullptr || size == 0)
        return false;
    std::memset(buffer, 0, size);
    CVersionFetch fetch(url, size - 1, TimeoutMs());
    fetch.Start();
    WaitFor(fetch, &CVersionFetch::Finished);
    const QByteArray& body = fetch.Body();
    std::memcpy(buffer, body.constData(), std::min<size_t>(static_cast<size_t>(body.size()), size - 1));
    return fetch.Answered();
}

void CCheckUpdateDlg::paintEvent(QPaintEvent* event)
{
    CDialogBase::paintEvent(event);
    if (m_pMemDC && m_pMemDC->IsValid()) {
        QPainter painter(this);
        m_pMemDC->BitBlt(painter, 0, 0, kClientWidth, kBannerHeight, 0, 0);
    }
}
