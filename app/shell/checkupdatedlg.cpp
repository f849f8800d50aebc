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
#include <QPushButton>
#include <QThread>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kClientWidth = 350;
constexpr int kBannerHeight = 95;
constexpr int kStatusHeight = 16;
// Below the status line: the Cancel button, at the right.
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 26;
constexpr int kClientHeight = kBannerHeight + kStatusHeight + 6 + kButtonHeight + 8;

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

    // The client area: the banner's top, the status line under it, and the Cancel button below.
    setFixedSize(kClientWidth, kClientHeight);
    m_ui->c1004->setGeometry(10, kBannerHeight, kClientWidth - 10, kStatusHeight);
    m_pCancel = new QPushButton(QString::fromStdString(plat::LoadString(kTextCancel)), this);
    m_pCancel->setGeometry(kClientWidth - kButtonWidth - 10, kBannerHeight + kStatusHeight + 6, kButtonWidth,
                           kButtonHeight);
    m_pCancel->setAutoDefault(false);
    m_pCancel->show();
    CenterWindow();
    show();
    repaint();

    SetStatus(kIdsChecking);
    CUpdateCheck check(ProgramDir(), TimeoutMs());
    {
        // The dialog is modal: while it waits, only its own Cancel (or Escape) takes the user's input.
        QEventLoop loop;
        connect(&check, &CUpdateCheck::Finished, &loop, &QEventLoop::quit);
        connect(m_pCancel, &QPushButton::clicked, &loop, [this, &loop] {
            m_bCancelled = true;
            loop.quit();
        });
        connect(this, &CCheckUpdateDlg::WaitCancelled, &loop, &QEventLoop::quit);
        m_bWaiting = true;
        check.Start();
        loop.exec();
        m_bWaiting = false;
    }
    m_pCancel->setEnabled(false);
    if (m_bCancelled) {
        // Leaving the check ends its request.
        SetStatus(kIdsCheckCancelled);
        EndDialog(kResultCancelled);
        return true;
    }
    if (check.GetOutcome() == CUpdateCheck::kFailed) {
        SetStatus(kIdsCheckFailed);
        QThread::msleep(ResultPauseMs());
        EndDialog(kResultFailed);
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

void CCheckUpdateDlg::OnCancel()
{
    if (!m_bWaiting)
        return;
    m_bCancelled = true;
    emit WaitCancelled();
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
