#include "app/shell/updatecheck.h"

#include "app/controls/appsettings.h"
#include "app/controls/processstarter.h"
#include "kernel/base/debugtrace.h"
#include "platform/plugins.h"
#include "platform/win32error.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <cstdio>
#include <limits>

#include <unistd.h>

namespace {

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

CVersionFetch::CVersionFetch(std::string url, uint32_t limit, int timeoutMs, QObject* parent)
    : QObject(parent), m_url(std::move(url)), m_limit(limit), m_timeoutMs(timeoutMs)
{
    m_deadline.setSingleShot(true);
}

CVersionFetch::~CVersionFetch()
{
    if (m_pReply != nullptr) {
        m_pReply->disconnect(this);
        m_pReply->abort();
        delete m_pReply;
    }
}

void CVersionFetch::Start()
{
    const QString text = QString::fromStdString(m_url);
    const QUrl address(text.contains("://") ? text : "http://" + text);
    if (!address.isValid() || (address.scheme() != "http" && address.scheme() != "https") ||
        address.host().isEmpty()) {
        QTimer::singleShot(0, this, [this] { Complete(); });
        return;
    }
    m_pSession = std::make_unique<QNetworkAccessManager>();
    m_pSession->setProxyFactory(new CSystemProxyFactory);
    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::UserAgentHeader, QString("Internet Explorer 6.x"));
    // Reload: never an answer from a cache.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
    request.setTransferTimeout(m_timeoutMs);
    m_pReply = m_pSession->get(request);
    connect(m_pReply, &QNetworkReply::readyRead, this, [this] { Drain(); });
    connect(m_pReply, &QNetworkReply::finished, this, [this] { Complete(); });
    connect(&m_deadline, &QTimer::timeout, m_pReply, &QNetworkReply::abort);
    m_deadline.start(kTimeoutsPerTransfer * m_timeoutMs);
}

void CVersionFetch::Drain()
{
    while (m_body.size() < m_limit && m_pReply->isOpen()) {
        const QByteArray part = m_pReply->read(m_limit - m_body.size());
        if (part.isEmpty())
            break;
        m_body += part;
    }
    if (m_body.size() >= m_limit && !m_bFull) {
        // Enough: the rest of the answer is not wanted.
        m_bFull = true;
        m_pReply->abort();
    }
}

void CVersionFetch::Complete()
{
    if (m_bFinished)
        return;
    if (m_pReply != nullptr && !m_bFull)
        Drain();
    m_deadline.stop();
    m_bFinished = true;
    m_bAnswered = m_pReply != nullptr && (m_bFull || IsHttpReply(*m_pReply));
    emit Finished();
}

CUpdateCheck::CUpdateCheck(std::string programDir, int timeoutMs, QObject* parent)
    : QObject(parent), m_programDir(std::move(programDir)), m_timeoutMs(timeoutMs)
{
}

CUpdateCheck::~CUpdateCheck() = default;

std::string CUpdateCheck::FirstAddress()
{
    return CAppSettings::UpdateServer() + "/upgrade/vardamo/version.ini";
}

std::string CUpdateCheck::SecondAddress()
{
    return CAppSettings::UpdateFallback() + "/download/lastversion.ini?" + kVersionCode;
}

void CUpdateCheck::Start()
{
    // An old version file of the updater goes first; it may not be there.
    const std::string oldFile = m_programDir + "/lastversion.ini";
    ::unlink(oldFile.c_str());
    m_bFallback = false;
    m_outcome = kRunning;
    Ask(FirstAddress());
}

void CUpdateCheck::Ask(const std::string& url)
{
    m_pFetch = std::make_unique<CVersionFetch>(url, kReplySize - 1, m_timeoutMs);
    connect(m_pFetch.get(), &CVersionFetch::Finished, this, [this] { OnFetched(); });
    m_pFetch->Start();
}

void CUpdateCheck::OnFetched()
{
    if (!m_pFetch->Answered() && !m_bFallback) {
        m_bFallback = true;
        // The old fetch is still emitting: it goes once control is back in the event loop.
        m_pFetch.release()->deleteLater();
        Ask(SecondAddress());
        return;
    }
    m_reply = m_pFetch->Body();
    if (!m_pFetch->Answered())
        m_outcome = kFailed;
    else
        m_outcome = ParseVersion(m_reply.constData()) > ParseVersion(kVersionCode) ? kNewer : kNotNewer;
    emit Finished();
}

int64_t CUpdateCheck::ParseVersion(const char* reply)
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

bool CUpdateCheck::StartUpdater(const std::string& programDir)
{
    // The reply only says that there is a newer version: what runs is always the updater beside the program, and
    // only one that nobody but root or this user could have put there.
    const std::string updater = programDir + "/" + kUpdaterName;
    std::string why;
    if (AsResultCode(plat::CheckTrustedProgram(updater, why)) != ResultCode::kSuccess) {
        DebugTrace("The updater %s is not started: %s.\n", updater.c_str(), why.c_str());
        return false;
    }
    return ProcessStarter().StartDetached(updater, {"-run"}, std::string());
}

void CUpdateCheck::EndProcess(int code)
{
    std::fflush(nullptr);
    ::_exit(code);
}
