// Shared pieces of the program's tests: the Qt application (offscreen), recorders in place of the sound, the
// desktop and the message boxes, a fake volume manager, and pixel helpers.
#pragma once

#include "app/session/appvolumemanager.h"
#include "app/controls/messageboxids.h"
#include "app/controls/processstarter.h"
#include "app/controls/soundplayer.h"
#include "app/controls/urlopener.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace apptest {

// Delivers every posted event and pending paint.
void PumpEvents();

// Runs the step once the active modal widget is a T on screen (looked for every 10 ms).
template <class T = QWidget>
void WhenModalShows(std::function<void(T*)> step)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        T* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        step(dialog);
    });
    timer->start(10);
}

// The sounds started since the last Clear.
struct CRecordingSound : ISoundPlayer {
    std::vector<uint32_t> played;
    int stops = 0;
    void Play(uint32_t id) override { played.push_back(id); }
    void Stop() override { ++stops; }
};
// The one the test program uses in place of the real player.
CRecordingSound& Sounds();

// Records every message box and answers from a script (IDOK when the script is empty).
struct CScriptedBoxes {
    std::vector<tagMessageBoxRequest> shown;
    std::deque<int> answers;
    CScriptedBoxes();
    ~CScriptedBoxes();
};

// What the test program has in place of the screen's boxes and of started programs when no test asks for more:
// a message box fails the test, and no program is ever started.
void InstallTestDefaults();

struct CRecordingUrlOpener : IUrlOpener {
    std::vector<std::string> opened;
    bool succeed = true;
    CRecordingUrlOpener() { SetUrlOpener(this); }
    ~CRecordingUrlOpener() override { SetUrlOpener(nullptr); }
    bool Open(const std::string& target) override
    {
        opened.push_back(target);
        return succeed;
    }
};

struct CRecordingStarter : IProcessStarter {
    struct Start {
        std::string program;
        std::vector<std::string> arguments;
    };
    std::vector<Start> started;
    CRecordingStarter() { SetProcessStarter(this); }
    ~CRecordingStarter() override { InstallTestDefaults(); }
    bool StartDetached(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string&) override
    {
        started.push_back({program, arguments});
        return true;
    }
};

// A volume list of `count` entries without volumes; counts the scans. Installed as the factory's product while
// the object lives; every manager made meanwhile shares this state.
struct CFakeVolumes {
    int count = 0;
    int scans = 0;
    bool basic = true;
    bool dynamic = true;
    CFakeVolumes();
    ~CFakeVolumes();
};

// The pixel's colour without alpha.
QColor Pixel(const QImage& image, int x, int y);
// The widget drawn, as an RGB32 image.
QImage Grab(QWidget& widget);

}  // namespace apptest
