// The update check against HTTP servers of this test on the loopback interface: newer, equal, older and malformed
// replies, error pages, time-outs, refused connections and the fallback address, the updater's start and the end
// of the process (recorded instead of done), and the bounded reply buffer.
#include "apptestsupport.h"

#include "app/shell/aboutpaneldlg.h"
#include "app/shell/checkupdatedlg.h"
#include "app/shell/mainframe.h"
#include "app/controls/coolbutton.h"
#include "testpaths.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QMouseEvent>
#include <QTcpServer>
#include <QTcpSocket>
#include <QApplication>
#include <QPushButton>
#include <QKeyEvent>
#include <QTimer>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A small HTTP server: every request gets the answer set for its path (or 404), or no answer at all.
class CLocalHttpServer : public QObject {
public:
    struct Answer {
        int status = 200;
        std::string body;
        bool silent = false;  // accepts the connection and never answers
    };
    struct Request {
        std::string target;
        std::string headers;
    };

    CLocalHttpServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { Accept(); });
    }
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(m_server.serverPort()); }
    void Set(const std::string& target, Answer answer) { m_answers[target] = std::move(answer); }
    const std::vector<Request>& Requests() const { return m_requests; }

private:
    void Accept()
    {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            auto received = std::make_shared<std::string>();
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, received] {
                *received += socket->readAll().toStdString();
                const size_t end = received->find("\r\n\r\n");
                if (end == std::string::npos)
                    return;
                Request request;
                const size_t space = received->find(' ');
                request.target = received->substr(space + 1, received->find(' ', space + 1) - space - 1);
                request.headers = received->substr(0, end);
                m_requests.push_back(request);
                auto found = m_answers.find(request.target);
                const Answer answer = found != m_answers.end() ? found->second : Answer{404, "Not Found"};
                if (answer.silent)
                    return;
                const std::string reply = "HTTP/1.1 " + std::to_string(answer.status) +
                                          " Whatever\r\nContent-Type: text/plain\r\nContent-Length: " +
                                          std::to_string(answer.body.size()) + "\r\nConnection: close\r\n\r\n" +
                                          answer.body;
                socket->write(reply.data(), static_cast<qint64>(reply.size()));
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    QTcpServer m_server;
    std::map<std::string, Answer> m_answers;
    std::vector<Request> m_requests;
};

// The check with a program folder of the test, short time-outs, no pause, and the end of the process recorded.
class CTestCheck : public CCheckUpdateDlg {
public:
    CTestCheck(std::string folder, int timeoutMs = 1000) : CCheckUpdateDlg(nullptr), m_folder(std::move(folder)),
        m_timeoutMs(timeoutMs) {}
    std::vector<int> exits;

protected:
    std::string ProgramDir() const override { return m_folder; }
    int TimeoutMs() const override { return m_timeoutMs; }
    int ResultPauseMs() const override { return 0; }
    void EndProcess(int code) override { exits.push_back(code); }

private:
    std::string m_folder;
    int m_timeoutMs;
};

const char kFirstPath[] = "/upgrade/vardamo/version.ini";
const char kSecondPath[] = "/download/lastversion.ini?046050";

// A port on this machine that nobody serves: a server that was there and is gone.
std::string RefusedAddress()
{
    QTcpServer gone;
    gone.listen(QHostAddress::LocalHost, 0);
    const std::string address = "http://127.0.0.1:" + std::to_string(gone.serverPort());
    gone.close();
    return address;
}

void WriteFile(const std::string& path, const std::string& text, mode_t mode)
{
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
}

// The updater beside the program as a test plants it: a trusted one, one that group members could have changed, or
// a link to a trusted one elsewhere.
void PlantUpdater(const std::string& folder, const std::string& how)
{
    const std::string updater = folder + "/Wexmoor.exe";
    if (how == "ok")
        WriteFile(updater, "#!/bin/sh\n", 0755);
    else if (how == "group-writable")
        WriteFile(updater, "#!/bin/sh\n", 0775);
    else if (how == "link") {
        WriteFile(folder + "/elsewhere", "#!/bin/sh\n", 0755);
        ASSERT_EQ(::symlink((folder + "/elsewhere").c_str(), updater.c_str()), 0);
    }
}

constexpr int kNoUpdater = CCheckUpdateDlg::kResultNoUpdater;

class UpdateCheck : public ::testing::Test {
protected:
    void TearDown() override
    {
        ::unsetenv("VARDAMO_UPDATE_SERVER");
        ::unsetenv("VARDAMO_UPDATE_FALLBACK");
        // Back to the test program's defaults: a refused port.
        ::setenv("VARDAMO_UPDATE_SERVER", "http://127.0.0.1:1", 1);
        ::setenv("VARDAMO_UPDATE_FALLBACK", "http://127.0.0.1:1", 1);
    }
    static void Point(const std::string& first, const std::string& second)
    {
        ::setenv("VARDAMO_UPDATE_SERVER", first.c_str(), 1);
        ::setenv("VARDAMO_UPDATE_FALLBACK", second.c_str(), 1);
    }
};

TEST_F(UpdateCheck, RepliesDecideTheUpdaterAndTheEndOfTheProgram)
{
    using Answer = CLocalHttpServer::Answer;
    struct {
        const char* name;
        std::optional<Answer> first;   // none: the update server refuses the connection
        std::optional<Answer> second;
        const char* updater;  // how the updater is planted: "", "ok", "group-writable", "link"
        int result;
        bool secondAsked;
        bool updaterStarted;
        const char* status;
    } cases[] = {
        {"newer", Answer{200, "46051"}, Answer{200, "1"}, "ok", IDOK, false, true, "Checked"},
        {"newer with text after it", Answer{200, "046051\r\n[notes]\r\nrun=/bin/sh"}, {}, "ok", IDOK, false, true,
         "Checked"},
        {"blanks and sign before it", Answer{200, "  +46051"}, {}, "ok", IDOK, false, true, "Checked"},
        {"far too large a number", Answer{200, "99999999999999999999999999"}, {}, "ok", IDOK, false, true,
         "Checked"},
        {"same", Answer{200, "046050"}, Answer{200, "46051"}, "ok", IDCANCEL, false, false, "Checked"},
        {"older", Answer{200, "46049"}, {}, "ok", IDCANCEL, false, false, "Checked"},
        {"negative", Answer{200, "-46051"}, {}, "ok", IDCANCEL, false, false, "Checked"},
        {"malformed", Answer{200, "<html>version 99999</html>"}, {}, "ok", IDCANCEL, false, false, "Checked"},
        {"empty", Answer{200, ""}, {}, "ok", IDCANCEL, false, false, "Checked"},
        // An error page is a reply: the web site is not asked.
        {"error page", Answer{500, "99999 Internal Server Error"}, Answer{200, "1"}, "ok", IDOK, false, true,
         "Checked"},
        {"time-out, then the web site", Answer{200, "", true}, Answer{200, "46051"}, "ok", IDOK, true, true,
         "Checked"},
        {"refused, then the web site", {}, Answer{200, "46060"}, "ok", IDOK, true, true, "Checked"},
        {"refused, web site older", {}, Answer{200, "46000"}, "ok", IDCANCEL, true, false, "Checked"},
        {"both fail", {}, Answer{200, "", true}, "ok", CCheckUpdateDlg::kResultFailed, true, false, "Failed"},
        // A newer version without an updater that may run: the program goes on.
        {"newer, no updater", Answer{200, "46051"}, {}, "", kNoUpdater, false, false, "Checked"},
        {"newer, group-writable updater", Answer{200, "46051"}, {}, "group-writable", kNoUpdater, false, false,
         "Checked"},
        {"newer, updater is a link", Answer{200, "46051"}, {}, "link", kNoUpdater, false, false, "Checked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = testsupport::ScratchFolder("update-check");
        PlantUpdater(folder, c.updater);
        CLocalHttpServer first;
        CLocalHttpServer second;
        if (c.first)
            first.Set(kFirstPath, *c.first);
        second.Set(kSecondPath, c.second ? *c.second : Answer{200, "", true});
        Point(c.first ? first.Address() : RefusedAddress(), second.Address());
        apptest::CRecordingStarter starter;

        CTestCheck check(folder);
        EXPECT_EQ(check.DoModal(), c.result);

        EXPECT_EQ(check.exits, c.result == IDOK ? std::vector<int>{0} : std::vector<int>{});
        EXPECT_TRUE(check.GetStatusText().startsWith(c.status)) << check.GetStatusText().toStdString();
        EXPECT_EQ(!second.Requests().empty(), c.secondAsked);
        if (c.updaterStarted) {
            ASSERT_EQ(starter.started.size(), 1u);
            EXPECT_EQ(starter.started[0].program, folder + "/Wexmoor.exe");
            EXPECT_EQ(starter.started[0].arguments, std::vector<std::string>{"-run"});
        } else {
            EXPECT_TRUE(starter.started.empty());
        }
        EXPECT_TRUE(check.isHidden());
    }
}

TEST_F(UpdateCheck, AsksFreshWithItsUserAgentAndDeletesTheOldVersionFile)
{
    const std::string folder = testsupport::ScratchFolder("update-check-request");
    WriteFile(folder + "/lastversion.ini", "46099", 0444);
    CLocalHttpServer first;
    CLocalHttpServer second;
    first.Set(kFirstPath, {404, "missing"});
    Point(first.Address(), second.Address());

    CTestCheck check(folder);
    EXPECT_EQ(check.DoModal(), IDCANCEL);
    ASSERT_EQ(first.Requests().size(), 1u);
    const std::string& headers = first.Requests()[0].headers;
    EXPECT_EQ(headers.rfind("GET /upgrade/vardamo/version.ini HTTP/1.1\r\n", 0), 0u) << headers;
    EXPECT_NE(headers.find("User-Agent: Internet Explorer 6.x\r\n"), std::string::npos) << headers;
    EXPECT_NE(headers.find("Cache-Control: no-cache"), std::string::npos) << headers;
    EXPECT_TRUE(second.Requests().empty());
    EXPECT_FALSE(testsupport::RunCommand("ls '" + folder + "'").find("lastversion.ini") != std::string::npos);
}

TEST_F(UpdateCheck, ReplyBufferHoldsAtMostItsSizeLessOneAndEndsWithZero)
{
    CLocalHttpServer server;
    const std::string body(5000, '7');
    server.Set("/big", {200, body});
    server.Set("/small", {200, "46051"});
    CTestCheck check(testsupport::ScratchFolder("update-check-buffer"));

    char buffer[CCheckUpdateDlg::kReplySize];
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_TRUE(check.DownloadFile(server.Address() + "/big", buffer, sizeof(buffer)));
    EXPECT_EQ(std::string(buffer), body.substr(0, 1023));
    EXPECT_EQ(buffer[1023], '\0');

    char tiny[4];
    EXPECT_TRUE(check.DownloadFile(server.Address() + "/small", tiny, sizeof(tiny)));
    EXPECT_EQ(std::string(tiny), "460");

    // Not a web address, or nothing there: false, and an empty buffer.
    for (const std::string& url : {std::string("ftp://127.0.0.1/x"), std::string("file:///etc/passwd"),
                                   RefusedAddress() + "/x"}) {
        std::memset(buffer, 'x', sizeof(buffer));
        EXPECT_FALSE(check.DownloadFile(url, buffer, sizeof(buffer))) << url;
        EXPECT_EQ(buffer[0], '\0') << url;
    }
}

// The real end: a newer version with a started updater ends the process at once with 0, without the exit-time
// handlers.
TEST_F(UpdateCheck, NewerVersionEndsTheProcessWithZero)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct CRealEnd : CCheckUpdateDlg {
        explicit CRealEnd(std::string folder) : CCheckUpdateDlg(nullptr), m_folder(std::move(folder)) {}
        std::string ProgramDir() const override { return m_folder; }
        std::string m_folder;
        int ResultPauseMs() const override { return 0; }
    };
    EXPECT_EXIT(
        {
            std::atexit([] { ::_exit(99); });
            apptest::CRecordingStarter starter;
            const std::string folder = testsupport::ScratchFolder("update-check-end");
            PlantUpdater(folder, "ok");
            CLocalHttpServer server;
            server.Set(kFirstPath, {200, "46051"});
            Point(server.Address(), RefusedAddress());
            CRealEnd check(folder);
            check.DoModal();
            std::exit(5);
        },
        ::testing::ExitedWithCode(0), "");
}

// The main window with the updater's folder of the test, and the end of the process recorded.
class CUpdatingFrame : public CMainFrame {
public:
    explicit CUpdatingFrame(std::string folder) : m_folder(std::move(folder)) { SetMainFrame(this); }
    ~CUpdatingFrame() override { SetMainFrame(nullptr); }
    std::vector<int> exits;

protected:
    std::string UpdaterFolder() const override { return m_folder; }
    void EndProcess(int code) override { exits.push_back(code); }

private:
    std::string m_folder;
};

// Runs the event loop until the condition holds or the time is up; true when it holds.
bool RunUntil(const std::function<bool()>& condition, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return condition();
}

// At start, a server that accepts the connection and never answers holds nothing up: the window is built at once
// and takes clicks while the check waits.
TEST_F(UpdateCheck, StartUpCheckWithASilentServerLeavesTheWindowInUse)
{
    CLocalHttpServer silent;
    silent.Set(kFirstPath, {200, "", true});
    silent.Set(kSecondPath, {200, "", true});
    Point(silent.Address(), silent.Address());
    const std::string folder = testsupport::ScratchFolder("update-check-start-silent");
    PlantUpdater(folder, "ok");
    apptest::CRecordingStarter starter;

    QElapsedTimer clock;
    clock.start();
    CUpdatingFrame frame(folder);
    ASSERT_TRUE(frame.Create("Vardamo", QRect(0, 0, 800, 600)));
    frame.show();
    EXPECT_LT(clock.elapsed(), 3000);
    ASSERT_NE(frame.GetUpdateCheck(), nullptr);

    // A click on the Home tab, delivered as user input through the event loop.
    bool clicked = false;
    QAbstractButton* home = frame.GetTopBar()->GetTab(0);
    QObject::connect(home, &QAbstractButton::clicked, [&] { clicked = true; });
    const QPointF at(5, 5);
    QCoreApplication::postEvent(home, new QMouseEvent(QEvent::MouseButtonPress, at, home->mapToGlobal(at),
                                                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(home, new QMouseEvent(QEvent::MouseButtonRelease, at, home->mapToGlobal(at),
                                                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    EXPECT_TRUE(RunUntil([&] { return clicked && !silent.Requests().empty(); }, 2000));
    EXPECT_EQ(frame.GetUpdateCheck()->GetOutcome(), CUpdateCheck::kRunning) << "the server is still silent";
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(starter.started.empty());
    EXPECT_TRUE(frame.exits.empty());
}

// At start, a newer version ends the program only once a trusted updater has started.
TEST_F(UpdateCheck, StartUpCheckEndsTheProgramOnlyForAStartedUpdater)
{
    struct {
        const char* updater;
        bool modalOpen;
        int page;  // the main page shown when the answer comes
        bool ends;
    } cases[] = {
        {"ok", false, 0, true},
        {"", false, 0, false},
        {"group-writable", false, 0, false},
        {"link", false, 0, false},
        // Work under way in a modal dialog, or a user who has left the start page, is not cut off.
        {"ok", true, 0, false},
        {"ok", false, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.updater) + (c.modalOpen ? ", modal" : "") + ", page " + std::to_string(c.page));
        CLocalHttpServer server;
        server.Set(kFirstPath, {200, "46051"});
        Point(server.Address(), RefusedAddress());
        const std::string folder = testsupport::ScratchFolder("update-check-start");
        PlantUpdater(folder, c.updater);
        apptest::CRecordingStarter starter;
        QDialog busy;
        if (c.modalOpen) {
            busy.setWindowModality(Qt::ApplicationModal);
            busy.show();
        }

        CUpdatingFrame frame(folder);
        ASSERT_TRUE(frame.Create("Vardamo", QRect(0, 0, 800, 600)));
        if (c.page != 0)
            frame.GetPageManager()->ShowViewAt(c.page);
        ASSERT_TRUE(RunUntil([&] { return frame.GetUpdateCheck()->GetOutcome() != CUpdateCheck::kRunning; }, 5000));
        EXPECT_EQ(frame.GetUpdateCheck()->GetOutcome(), CUpdateCheck::kNewer);
        EXPECT_EQ(frame.exits, c.ends ? std::vector<int>{0} : std::vector<int>{});
        EXPECT_EQ(starter.started.size(), c.ends ? 1u : 0u);
        busy.hide();
    }
}

// From the about panel: a check that no server answered says that it failed, not that there is no new version; the
// wait for servers that accept and never answer can be cancelled, and then nothing more is said.
TEST_F(UpdateCheck, AboutPanelSaysAFailedCheckFailedAndTheWaitCanBeCancelled)
{
    CAboutPanelDlg panel;
    panel.Create(nullptr);
    {
        // An answer with the program's own version: there is no new version.
        CLocalHttpServer server;
        server.Set(kFirstPath, {200, "046050"});
        Point(server.Address(), RefusedAddress());
        apptest::CScriptedBoxes boxes;
        panel.GetUpdateButton()->click();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, "No new version available!");
        EXPECT_EQ(boxes.shown[0].flags, MB_ICONINFORMATION);
    }
    {
        Point(RefusedAddress(), RefusedAddress());
        apptest::CScriptedBoxes boxes;
        panel.GetUpdateButton()->click();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, "The check for a new version failed: neither the update server nor the web "
                                       "site answered.\n\nCheck the network connection, or try again later.");
        EXPECT_EQ(boxes.shown[0].flags, MB_ICONEXCLAMATION);
    }
    for (const char* how : {"button", "escape"}) {
        SCOPED_TRACE(how);
        CLocalHttpServer silent;
        silent.Set(kFirstPath, {200, "", true});
        silent.Set(kSecondPath, {200, "", true});
        Point(silent.Address(), silent.Address());
        bool cancelled = false;
        QString status;
        QTimer::singleShot(300, [&] {
            auto* dialog = qobject_cast<CCheckUpdateDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            ASSERT_NE(dialog->GetCancelButton(), nullptr);
            EXPECT_TRUE(dialog->GetCancelButton()->isVisible());
            EXPECT_TRUE(dialog->rect().contains(dialog->GetCancelButton()->geometry()));
            if (std::string(how) == "button")
                dialog->GetCancelButton()->click();
            else {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(dialog, &escape);
            }
            cancelled = true;
        });
        apptest::CScriptedBoxes boxes;
        QElapsedTimer clock;
        clock.start();
        panel.GetUpdateButton()->click();
        EXPECT_TRUE(cancelled);
        EXPECT_LT(clock.elapsed(), 3000) << "the wait ended when it was cancelled";
        EXPECT_TRUE(boxes.shown.empty());
    }
}

// From the about panel, a newer version without an updater beside the program says so, and the program goes on.
TEST_F(UpdateCheck, AboutPanelSaysWhenANewerVersionHasNoUpdater)
{
    CLocalHttpServer server;
    server.Set(kFirstPath, {200, "46051"});
    Point(server.Address(), RefusedAddress());
    apptest::CRecordingStarter starter;
    apptest::CScriptedBoxes boxes;
    CAboutPanelDlg panel;
    panel.Create(nullptr);
    panel.GetUpdateButton()->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text.rfind("A newer version of Vardamo is available, but its updater", 0), 0u)
        << boxes.shown[0].text;
    EXPECT_TRUE(starter.started.empty());
}

TEST(UpdateCheckVersion, NumbersAreReadLikeTheVersionCode)
{
    struct {
        const char* reply;
        int64_t number;
    } cases[] = {
        {"046050", 46050}, {"46051", 46051}, {"046051abc", 46051}, {" \t\r\n46051", 46051}, {"-12", -12},
        {"+7", 7}, {"abc", 0}, {"", 0}, {"- 5", 0}, {"99999999999999999999999", INT64_MAX},
        {"-99999999999999999999999", -INT64_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CUpdateCheck::ParseVersion(c.reply), c.number) << c.reply;
    EXPECT_EQ(CUpdateCheck::ParseVersion(nullptr), 0);
}

}  // namespace
