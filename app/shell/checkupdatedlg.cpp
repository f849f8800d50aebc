#include "app/shell/checkupdatedlg.h"

#include "app/shell/appresources.h"
#include "app/shell/appsettings.h"
#include "app/recovery/globalparamtable.h"
#include "app/controls/messageboxids.h"
#include "app/shell/processstarter.h"
#include "platform/stringtable.h"
#include "resources/stringids.h"

#include "ui_171.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstring>
#include <limits>

#include <unistd.h>

namespace {

constexpr int kClientWidth = 350;
constexpr int kClientHeight = 111;
constexpr int kBannerHeight = 95;
// A transfer that goes on trickling ends after the three time-outs together (connect, send, receive).
constexpr int kTimeoutsPerTransfer = 3;

// The proxies the system names (the proxy environment variables on Linux).
class CSystemProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        return systemProxyForQuery(query);
    }
};

// An answer from the server: no error, or an error that only reports the HTTP status of a reply that came.
bool IsHttpReply(const QNetworkReply& reply)
{
    if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    const int error = reply.error();
    return error == QNetworkReply::NoError ||
           (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
           (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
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

std::string CCheckUpdateDlg::FirstAddress()
{
    return CAppSettings::UpdateServer() + "/upgrade/vardamo/version.ini";
}

std::string CCheckUpdateDlg::SecondAddress()
{
    return CAppSettings::UpdateFallback() + "/download/lastversion.ini?" + kVersionCode;
}

std::string CCheckUpdateDlg::ProgramDir() const
{
    return CGlobalParamTable::GetProgramDir();
}

void CCheckUpdateDlg::EndProcess(int code)
{
    std::fflush(nullptr);
    ::_exit(code);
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

    // An old version file of the updater goes first; it may not be there.
    const std::string oldFile = ProgramDir() + "/lastversion.ini";
    ::unlink(oldFile.c_str());

    SetStatus(kIdsChecking);
    char reply[kReplySize] = {};
    if (!DownloadFile(FirstAddress(), reply, sizeof(reply)) && !DownloadFile(SecondAddress(), reply, sizeof(reply))) {
        SetStatus(kIdsCheckFailed);
        QThread::msleep(ResultPauseMs());
        EndDialog(IDCANCEL);
        return true;
    }
    SetStatus(kIdsCheckSucceeded);
    QThread::msleep(ResultPauseMs());
    if (ParseVersion(reply) > ParseVersion(kVersionCode)) {
        EndDialog(IDOK);
        // The reply only says that there is a newer version: what runs is always the updater beside the program.
        StartUpdater();
        EndProcess(0);
        return true;
    }
    EndDialog(IDCANCEL);
    return true;
}

bool CCheckUpdateDlg::StartUpdater()
{
    const std::string updater = ProgramDir() + "/" + kUpdaterName;
    const QFileInfo file(QString::fromStdString(updater));
    if (!file.isFile() || !file.isExecutable())
        return false;
    return ProcessStarter().StartDetached(updater, {"-run"}, std::string());
}

int64_t CCheckUpdateDlg::ParseVersion(const char* reply)
{
    if (reply == nullptr)
        return 0;
    const char* p = reply;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const int digit = *p - '0';
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return negative ? -value : value;
}

bool CCheckUpdateDlg::DownloadFile(const std::string& url, char* buffer, uint32_t size)
{
    if (buffer == nullptr || size == 0)
        return false;
    std::memset(buffer, 0, size);
    const qint64 limit = size - 1;

    const QString text = QString::fromStdString(url);
    QUrl address(text.contains("://") ? text : "http://" + text);
    if (!address.isValid() || (address.scheme() != "http" && address.scheme() != "https") || address.host().isEmpty())
        return false;

    QNetworkAccessManager session;
    session.setProxyFactory(new CSystemProxyFactory);
    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::UserAgentHeader, QString(kUserAgent));
    // Reload: never an answer from a cache.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
    request.setTransferTimeout(TimeoutMs());

    std::unique_ptr<QNetworkReply> reply(session.get(request));
    qint64 held = 0;
    bool full = false;
    auto drain = [&] {
        while (held < limit && reply->isOpen()) {
            const qint64 n = reply->read(buffer + held, limit - held);
            if (n <= 0)
                break;
            held += n;
        }
        if (held >= limit && !full) {
            full = true;
            reply->abort();
        }
    };
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, drain);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply.get(), &QNetworkReply::abort);
    deadline.start(kTimeoutsPerTransfer * TimeoutMs());
    // The dialog takes no input while it asks: only the network and timers run.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!full)
        drain();
    return full || IsHttpReply(*reply);
}

void CCheckUpdateDlg::paintEvent(QPaintEvent* event)
{
    CDialogBase::paintEvent(event);
    if (m_pMemDC && m_pMemDC->IsValid()) {
        QPainter painter(this);
        m_pMemDC->BitBlt(painter, 0, 0, kClientWidth, kBannerHeight, 0, 0);
    }
}
