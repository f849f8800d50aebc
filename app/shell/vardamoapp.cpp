/*
 * Takes the program from start-up to a running main window and back. WinMain builds the Qt
 * application, has InitInstance create and show the frame, then has Run enter the event loop
 * inside the crash guard; afterwards the frame is deleted before the application object. The steps
 * share the frame through SetMainFrame and GetMainFrame, and Run skips the loop when there is
 * none.
 */
#include "app/shell/vardamoapp.h"

#include "app/shell/crashguard.h"
#include "app/shell/mainframe.h"
#include "app/controls/messageboxids.h"
#include "app/preview/previewvideoaudiodlg.h"
#include "app/controls/soundplayer.h"
#include "kernel/base/debugtrace.h"

#include <QApplication>
#include <QImageReader>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <string>

namespace {

// Images read for previews may not take more than this (MiB).
constexpr int kImageAllocationLimit = 256;
// The screenshot waits this long for the window to be on screen at most.
constexpr int kScreenshotPollMs = 50;
// 400 polls of 50 ms make 20 seconds; the 400th takes the picture even if the window is still not
// exposed.
constexpr int kScreenshotPolls = 400;

}  // namespace

CVardamoApp::CVardamoApp()
{
    const std::string hashes(50, '#');
    DebugTrace("%s\n%s\n", hashes.c_str(), hashes.c_str());
}

CVardamoApp::~CVardamoApp()
{
    const std::string dollars(50, '$');
    DebugTrace("%s\n%s\n", dollars.c_str(), dollars.c_str());
}

void CVardamoApp::ConfigureApplication()
{
    QApplication::setApplicationName(kProductName);
    CPreviewVideoAudioDlg::ChooseMediaBackend();
    QFont font = QApplication::font();
    font.setPointSize(8);
    QApplication::setFont(font);
}

int CVardamoApp::WinMain(int argc, char** argv)
{
    m_argc = argc;
    // QApplication keeps a reference to the argument count, so it gets the member, which outlives
    // it, instead of the parameter.
    m_app = std::make_unique<QApplication>(m_argc, argv);
    ConfigureApplication();

    int status = 1;
    if (InitInstance())
        status = Run();
    // Widgets must be destroyed while the QApplication still exists, so the frame goes first;
    // deleting null does nothing.
    delete GetMainFrame();
    m_app.reset();
    return status;
}

// A frame that cannot be created is reported here and the result is still true, so WinMain goes on
// to Run; its status 1 is kept for a false result.
bool CVardamoApp::InitInstance()
{
    QImageReader::setAllocationLimit(kImageAllocationLimit);

    CMainFrame* frame = nullptr;
    try {
        frame = new CMainFrame();
    } catch (const std::bad_alloc&) {
        ShowMessageBox(nullptr, "Failed to create the main window.", std::string(), MB_OK);
        return true;
    }
    // Named before its window exists, so that pages made during its creation already find it.
    SetMainFrame(frame);
    // Closing the window also deletes it, so the frame has to live on the heap.
    frame->setAttribute(Qt::WA_DeleteOnClose);
    SoundPlayer().Stop();

    DebugTrace("Creating the main frame...\n");
    if (!frame->Create(kProductName, QRect(0, 0, 800, 600))) {
        ShowMessageBox(nullptr, "Failed to create the main window.", std::string(), MB_OK);
        delete frame;
        return true;
    }
    DebugTrace("Showing the main frame...\n");
    if (QScreen* screen = frame->screen()) {
        QRect area = screen->availableGeometry();
        QRect window = frame->frameGeometry();
        // In a free area of 1920 x 1040 at the origin, a frame of 800 x 600 gets its top left
        // corner at (560, 220).
        window.moveCenter(area.center());
        frame->move(window.topLeft());
    }
    frame->show();
    DebugTrace("Updating the main frame...\n");
    frame->update();
    return true;
}

void CVardamoApp::ScheduleScreenshot(const char* path)
{
    auto* timer = new QTimer(m_app.get());
    auto polls = std::make_shared<int>(0);
    const QString target = QString::fromLocal8Bit(path);
    // The count sits behind a shared pointer because the lambda may not change its own captured
    // copies.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, polls, target] {
        CMainFrame* frame = GetMainFrame();
        if (frame == nullptr) {
            timer->stop();
            return;
        }
        QWindow* window = frame->windowHandle();
        const bool shown = frame->isVisible() && window != nullptr && window->isExposed();
        if (!shown && ++*polls < kScreenshotPolls)
            return;
        timer->stop();
        if (!frame->grab().save(target, "PNG"))
            DebugTrace("The screenshot %s cannot be written.\n", target.toLocal8Bit().constData());
        frame->close();
    });
    timer->start(kScreenshotPollMs);
}

int CVardamoApp::Run()
{
    if (GetMainFrame() == nullptr)
        return ExitInstance();
    if (const char* path = std::getenv("VARDAMO_SCREENSHOT"); path != nullptr && path[0] != '\0')
        ScheduleScreenshot(path);
    {
        CCrashGuard guard;
        guard.Run([] { return QApplication::exec(); });
    }
    return ExitInstance();
}

int CVardamoApp::ExitInstance()
{
    return 0;
}
