#include "apptestsupport.h"

#include "app/shell/vardamoapp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

namespace apptest {
namespace {

CFakeVolumes* g_pFakeVolumes = nullptr;

class CFakeVolumeManager : public IAppVolumeManager {
public:
    void SetClient(IProgress_Client*) override {}
    void SetStage(uint16_t) override {}
    void ScanVolumes() override { ++State().scans; }
    int32_t GetVolumeCount() override { return State().count; }
    tagVolumeInfo* GetVolumeInfo(int32_t) override { return nullptr; }
    IVolumeIO* GetVolumeIO(int32_t) override { return nullptr; }
    bool GetInitBasicVolume() override { return State().basic; }
    void SetInitBasicVolume(bool on) override { State().basic = on; }
    bool GetInitDynamicVolume() override { return State().dynamic; }
    void SetInitDynamicVolume(bool on) override { State().dynamic = on; }

private:
    static CFakeVolumes& State() { return *g_pFakeVolumes; }
};

// Test processes that ended without their tear-down (the children of death tests) leave their folder behind.
void RemoveFoldersOfEndedProcesses(const std::string& parent)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(parent, error)) {
        const std::string name = entry.path().filename().string();
        const pid_t pid = static_cast<pid_t>(std::atoi(name.c_str()));
        if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
            std::filesystem::remove_all(entry.path(), error);
    }
}

// One Qt application for the whole test program, drawing off screen, with silent sounds.
class CQtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (std::getenv("QT_QPA_PLATFORM") == nullptr)
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // The update check of every main frame asks a port of this machine that nobody serves, so it fails at once.
        setenv("VARDAMO_UPDATE_SERVER", "http://127.0.0.1:1", 0);
        setenv("VARDAMO_UPDATE_FALLBACK", "http://127.0.0.1:1", 0);
        // Several tests read the trace lines that the pages write.
        setenv("VARDAMO_DEBUG", "1", 1);
        // The files the program writes for itself go into a folder of this test process (made when the program
        // needs it), never the user's.
        const std::string dataHomes = std::string(VARDAMO_TESTDATA) + "/scratch/xdg-data";
        m_dataHome = dataHomes + "/" + std::to_string(::getpid());
        setenv("XDG_DATA_HOME", m_dataHome.c_str(), 1);
        RemoveFoldersOfEndedProcesses(dataHomes);
        static int argc = 1;
        static char name[] = "vardamo_app_tests";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
        CVardamoApp::ConfigureApplication();
        SetSoundPlayer(&Sounds());
        InstallTestDefaults();
    }
    void TearDown() override
    {
        SetSoundPlayer(nullptr);
        m_app.reset();
        std::error_code error;
        std::filesystem::remove_all(m_dataHome, error);
    }

private:
    std::unique_ptr<QApplication> m_app;
    std::string m_dataHome;
};

const ::testing::Environment* const g_pQtEnvironment = ::testing::AddGlobalTestEnvironment(new CQtEnvironment);

}  // namespace

struct CNoProcesses : IProcessStarter {
    bool StartDetached(const std::string&, const std::vector<std::string>&, const std::string&) override
    {
        return false;
    }
};

void InstallTestDefaults()
{
    static CNoProcesses noProcesses;
    SetProcessStarter(&noProcesses);
    SetMessageBoxHandler([](const tagMessageBoxRequest& request) {
        ADD_FAILURE() << "unexpected message box: " << request.text;
        return IDOK;
    });
}

void PumpEvents()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

CRecordingSound& Sounds()
{
    static CRecordingSound sounds;
    return sounds;
}

CScriptedBoxes::CScriptedBoxes()
{
    SetMessageBoxHandler([this](const tagMessageBoxRequest& request) {
        shown.push_back(request);
        if (answers.empty())
            return IDOK;
        int answer = answers.front();
        answers.pop_front();
        return answer;
    });
}

CScriptedBoxes::~CScriptedBoxes()
{
    InstallTestDefaults();
}

CFakeVolumes::CFakeVolumes()
{
    g_pFakeVolumes = this;
    SetAppVolumeManagerFactory([] { return std::make_unique<CFakeVolumeManager>(); });
}

CFakeVolumes::~CFakeVolumes()
{
    SetAppVolumeManagerFactory(nullptr);
    g_pFakeVolumes = nullptr;
}

QColor Pixel(const QImage& image, int x, int y)
{
    return QColor(image.pixel(x, y)).toRgb();
}

QImage Grab(QWidget& widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace apptest
