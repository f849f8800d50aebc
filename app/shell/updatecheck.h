// The update check's network side, without blocking the thread it runs on: one GET of a version file, and the check
// itself (the update server, then the web site when it does not answer). The modal dialog of the about panel waits
// for it; at start the main frame lets it run while the window stays in use.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>

class QNetworkAccessManager;
class QNetworkReply;

// One GET: at most `limit` bytes of the answer's body are kept; the answer arrives through Finished.
class CVersionFetch : public QObject {
    Q_OBJECT
public:
    // timeoutMs is the connect, send and receive time-out; a transfer that goes on trickling ends after the three
    // together.
    CVersionFetch(std::string url, uint32_t limit, int timeoutMs, QObject* parent = nullptr);
    ~CVersionFetch() override;

    // Starts the request. Finished is emitted once, never from inside this call.
    void Start();
    bool IsFinished() const { return m_bFinished; }
    // True when the server answered, whatever the HTTP status of its answer; false for no answer, a time-out, a
    // broken transfer or an address that is not http or https.
    bool Answered() const { return m_bAnswered; }
    // The bytes read (also those of a broken transfer).
    const QByteArray& Body() const { return m_body; }

signals:
    void Finished();

private:
    void Drain();
    void Complete();

    std::string m_url;
    qint64 m_limit;
    int m_timeoutMs;
    std::unique_ptr<QNetworkAccessManager> m_pSession;
    QNetworkReply* m_pReply = nullptr;
    QTimer m_deadline;
    QByteArray m_body;
    bool m_bFull = false;
    bool m_bFinished = false;
    bool m_bAnswered = false;
};

// The check: deletes an old "lastversion.ini" of the program folder, asks the first address, and the second when
// the first does not answer, and compares the reply's number with the program's version code.
class CUpdateCheck : public QObject {
    Q_OBJECT
public:
    enum Outcome { kRunning, kFailed, kNotNewer, kNewer };

    // The program's version code; a reply is compared with it as a number.
    static constexpr const char* kVersionCode = "046050";
    // The reply buffer: at most kReplySize - 1 bytes of a reply are read.
    static constexpr uint32_t kReplySize = 1024;
    static constexpr int kTimeoutMs = 7000;
    static constexpr const char* kUpdaterName = "Wexmoor.exe";

    CUpdateCheck(std::string programDir, int timeoutMs, QObject* parent = nullptr);
    ~CUpdateCheck() override;

    // Starts the check; Finished is emitted once when it has an outcome, never from inside this call.
    void Start();
    Outcome GetOutcome() const { return m_outcome; }
    const QByteArray& GetReply() const { return m_reply; }

    // The update server's address of the version file, and the web site's address asked when that fails.
    static std::string FirstAddress();
    static std::string SecondAddress();
    // The number a reply begins with: leading white space, a sign and decimal digits up to the first other
    // character, as a 64-bit number that saturates instead of overflowing; 0 when the reply begins otherwise.
    static int64_t ParseVersion(const char* reply);
    // Starts the updater of the folder with "-run" when the program may trust it (the plug-in rules: a regular
    // file, not a link, owned by root or the user, writable by neither group nor others, executable); true when it
    // started.
    static bool StartUpdater(const std::string& programDir);
    // Ends the process at once with the code (the program's windows and objects are not torn down).
    [[noreturn]] static void EndProcess(int code);

signals:
    void Finished();

private:
    void Ask(const std::string& url);
    void OnFetched();

    std::string m_programDir;
    int m_timeoutMs;
    std::unique_ptr<CVersionFetch> m_pFetch;
    bool m_bFallback = false;
    Outcome m_outcome = kRunning;
    QByteArray m_reply;
};
