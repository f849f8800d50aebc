// The main frame: its geometry, its pages, and the page switching of the tabs and the start-page buttons.
#include "apptestsupport.h"

#include "app/controls/coolbutton.h"
#include "app/shell/helpviewpage.h"
#include "app/recovery/deviceselectdlg.h"
#include "app/shell/mainframe.h"
#include "app/shell/startpagedlg.h"
#include "app/shell/vieweulapagedlg.h"
#include "app/wizard/recoverywizarddlg.h"
#include "app/controls/wndmessage.h"
#include "contract/rawcontract.h"
#include "kernel/base/volumeinfo.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include <QKeyEvent>
#include <QApplication>

#include <optional>

namespace {

// Gives each test a fresh 800 x 600 frame over two fake volumes. The frame is registered with
// SetMainFrame before Create, and unregistered in the destructor body, which runs before the
// members are destroyed, so the registered pointer never outlives the frame. The volumes member is
// declared before the frame, so it is built first and destroyed last and covers the frame's whole
// life.
class MainFrame : public ::testing::Test {
protected:
    MainFrame()
    {
        volumes.count = 2;
        SetMainFrame(&frame);
        EXPECT_TRUE(frame.Create("Vardamo", QRect(0, 0, 800, 600)));
    }
    ~MainFrame() override { SetMainFrame(nullptr); }

    CMultiViewManager& Main() { return *frame.GetPageManager(); }
    CBothViewAndManager& Recovery() { return *frame.GetRecoveryPage(); }
    CGlobalParamTable& Params() { return *frame.GetGlobalParams(); }

    apptest::CFakeVolumes volumes;
    CMainFrame frame;
};

// The top bar takes 123 pixels and the status bar 25, and the pages get the remaining height: at
// 800 x 600 that is 600 - 148 = 452, starting at y = 123. Only the widths and the page height
// follow the window.
TEST_F(MainFrame, BarsKeepTheirHeightsAtAnySize)
{
    frame.show();
    for (QSize size : {QSize(800, 600), QSize(1024, 700), QSize(750, 570)}) {
        frame.resize(size);
        apptest::PumpEvents();
        EXPECT_EQ(frame.GetTopBar()->geometry(), QRect(0, 0, size.width(), 123));
        EXPECT_EQ(frame.GetStateBar()->geometry(), QRect(0, size.height() - 25, size.width(), 25));
        EXPECT_EQ(Main().geometry(), QRect(0, 123, size.width(), size.height() - 148));
    }
    EXPECT_EQ(frame.minimumSize(), QSize(750, 570));
    // Smaller than the minimum both ways, so the frame has to stop at 750 x 570.
    frame.resize(600, 400);
    EXPECT_EQ(frame.size(), QSize(750, 570));
    frame.hide();
}

// The view order matters beyond this test: tabs and module buttons select pages by these indexes,
// 0 for the start page, 1 for recovery and 2 for help. Inside the recovery page, index 0 is the
// device page.
TEST_F(MainFrame, CreatesItsPagesAndShowsTheStartPage)
{
    ASSERT_EQ(Main().GetViewCount(), 3);
    EXPECT_EQ(Main().GetViewAt(0), frame.GetStartPage());
    EXPECT_EQ(Main().GetViewAt(1), &Recovery());
    // The third page is checked by type, because another class takes this place when
    // IsSystemOnCdRom() returns true.
    EXPECT_NE(dynamic_cast<CHelpViewPage*>(Main().GetViewAt(2)), nullptr);
    EXPECT_EQ(Main().GetActiveIndex(), 0);
    EXPECT_EQ(Recovery().GetViewCount(), 5);
    EXPECT_EQ(Recovery().GetActiveIndex(), 0);
    EXPECT_EQ(Recovery().GetViewAt(0), frame.GetDevicePage());
    EXPECT_EQ(GetGlobalParams(), &Params());
    EXPECT_EQ(GetHintTarget(), frame.GetStateBar());
    // The start page's four module buttons report to the status bar.
    CCoolButton* deepScan = frame.GetStartPage()->GetButton(1005);
    EXPECT_EQ(deepScan->GetNotifyId(), 112u);
    EXPECT_TRUE(frame.GetStartPage()->GetButton(1007)->isHidden());
}

// Answers the CD-ROM question with yes. The pages are made in Create(), after construction has
// finished, so the virtual call reaches this override.
class CCdRomFrame : public CMainFrame {
protected:
    bool IsSystemOnCdRom() override { return true; }
};

TEST(MainFrameOnCdRom, PageTwoIsTheQuickHelpPage)
{
    apptest::CFakeVolumes volumes;
    CCdRomFrame frame;
    testing::internal::CaptureStderr();
    frame.Create("Vardamo", QRect(0, 0, 800, 600));
    std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_NE(trace.find("Creating eula page...\n"), std::string::npos);
    EXPECT_NE(trace.find("Appending the eula page...\n"), std::string::npos);
    // The quick help page replaces the case study page rather than joining it, so the other trace
    // line must be absent.
    EXPECT_EQ(trace.find("Appending the case study page..."), std::string::npos);
    EXPECT_NE(dynamic_cast<CViewEULAPageDlg*>(frame.GetPageManager()->GetViewAt(2)), nullptr);
}

// Buttons 1003 to 1006 choose modules 0 to 3. Leaving recovery pages 2 or 3 for another module
// asks first, and the question names the module being left: button 1004 over page 2 with module 0
// asks "Close Undelete Recovery?". No leaves everything as it was; Yes rescans and returns to page
// 0. The same module over its results just shows them again, without a rescan.
TEST_F(MainFrame, ModuleButtons)
{
    struct {
        const char* name;
        int shownPage;      // the recovery page shown before
        uint32_t module;    // the module in use before
        int volumeCount;
        uintptr_t button;
        // Empty when no question is expected; then no answer is queued for the case.
        std::optional<int> answer;  // the answer to "Close %s?", when it is asked
        std::string question;
        // Expected number of device scans, counted from zero for each case.
        int scans;
        uint32_t moduleAfter;
        // Stays 0, the start page, when the user answers No or the wizard is cancelled; otherwise
        // 1, the recovery page.
        int mainAfter;
        int pageAfter;
        bool noDeviceMessage;
    } cases[] = {
        {"device page: rescan", 0, 0, 2, 1004, {}, "", 1, 1, 1, 0, false},
        {"resume module shows page 4", 0, 0, 2, 1006, {}, "", 1, 3, 1, 4, false},
        {"resume page shown: no question", 4, 3, 2, 1003, {}, "", 1, 0, 1, 0, false},
        {"same module over results", 3, 0, 2, 1003, {}, "", 0, 0, 1, 3, false},
        {"other module, No", 2, 0, 2, 1004, IDNO, "Close Undelete Recovery?", 0, 0, 0, 2, false},
        {"other module, Yes", 3, 2, 2, 1003, IDYES, "Close Deep Scan Recovery?", 1, 0, 1, 0, false},
        {"no devices", 0, 0, 0, 1005, {}, "", 1, 2, 1, 0, true},
        {"wizard over results", 2, 1, 2, 1007, IDYES, "Close Advanced Recovery?", 1, 1, 0, 0, false},
    };
    for (const auto& c : cases) {
        // All cases run on one frame, so each sets the module, the recovery page and the main page
        // itself and doesn't depend on what the case before it left behind.
        Params().SetRecoveryModule(c.module);
        Recovery().ShowViewAt(c.shownPage);
        Main().ShowViewAt(0);
        volumes.count = c.volumeCount;
        // Cleared after the pages are set up, so only scans made by OnStartModule are counted.
        volumes.scans = 0;
        apptest::CScriptedBoxes boxes;
        if (c.answer)
            boxes.answers.push_back(*c.answer);

        // The wizard is cancelled as soon as it shows.
        if (c.button == 1007)
            apptest::WhenModalShows<CRecoveryWizardDlg>([](CRecoveryWizardDlg* wizard) { wizard->reject(); });
        // Called directly, so the outcome is ready on return; a real click on the button is posted
        // and needs the event loop to run.
        frame.OnStartModule(c.button);

        // The expected boxes are built in the order the user meets them: the question first, then
        // the message about missing devices.
        std::vector<std::string> expectedBoxes;
        if (!c.question.empty())
            expectedBoxes.push_back(c.question);
        if (c.noDeviceMessage)
            expectedBoxes.push_back(
                "Sorry, Vardamo cannot find any attached device!\nPlease make sure that a disk is attached, then "
                "try again.");
        std::vector<std::string> shown;
        for (const auto& box : boxes.shown)
            shown.push_back(box.text);
        EXPECT_EQ(shown, expectedBoxes) << c.name;
        // A failed EXPECT doesn't end the test, so the list may still be empty here; the second
        // condition keeps the index below in range.
        if (!c.question.empty() && !boxes.shown.empty()) {
            EXPECT_EQ(boxes.shown[0].flags, MB_YESNO | MB_ICONQUESTION) << c.name;
        }
        if (c.noDeviceMessage && !boxes.shown.empty()) {
            // The last box, since a question may have come before it.
            EXPECT_EQ(boxes.shown.back().flags, MB_ICONERROR) << c.name;
        }
        EXPECT_EQ(volumes.scans, c.scans) << c.name;
        EXPECT_EQ(Params().GetRecoveryModule(), c.moduleAfter) << c.name;
        EXPECT_EQ(Main().GetActiveIndex(), c.mainAfter) << c.name;
        EXPECT_EQ(Recovery().GetActiveIndex(), c.pageAfter) << c.name;
    }
}

// Among these cases only tab 1 with the device page showing scans for devices, and it reports when
// there are none. With page 3 showing, tab 1 neither scans nor complains although no volume
// exists. No tab changes which recovery page is showing.
TEST_F(MainFrame, TabsSwitchPagesAndRefillAnEmptyDeviceList)
{
    struct {
        uintptr_t tab;
        int shownPage;
        int volumeCount;
        int scans;
        bool noDeviceMessage;
    } cases[] = {
        {1, 0, 2, 1, false}, {1, 0, 0, 1, true}, {1, 3, 0, 0, false}, {0, 0, 0, 0, false}, {2, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        Recovery().ShowViewAt(c.shownPage);
        Main().ShowViewAt(0);
        volumes.count = c.volumeCount;
        volumes.scans = 0;
        apptest::CScriptedBoxes boxes;
        frame.OnSwitchView(c.tab);
        EXPECT_EQ(Main().GetActiveIndex(), static_cast<int>(c.tab));
        EXPECT_EQ(Recovery().GetActiveIndex(), c.shownPage);
        EXPECT_EQ(volumes.scans, c.scans) << c.tab << " " << c.shownPage;
        EXPECT_EQ(boxes.shown.size(), c.noDeviceMessage ? 1u : 0u);
    }
}

TEST_F(MainFrame, ClicksArrivePostedAndTheBannerNamesTheModule)
{
    volumes.count = 1;
    frame.GetStartPage()->GetButton(1004)->click();
    EXPECT_EQ(Main().GetActiveIndex(), 0) << "handled after the click, not inside it";
    // Delivers the posted choice; until then the click has changed nothing.
    apptest::PumpEvents();
    EXPECT_EQ(Main().GetActiveIndex(), 1);
    EXPECT_EQ(Params().GetRecoveryModule(), kModuleAdvanced);
    EXPECT_EQ(frame.GetTopBar()->GetTab(1)->GetStateCell(CCoolButton::kNormal), 2u);
    EXPECT_EQ(frame.GetTopBar()->GetCaption().toStdString(), "You are using: Advanced Recovery");

    frame.GetTopBar()->GetTab(0)->click();
    apptest::PumpEvents();
    EXPECT_EQ(Main().GetActiveIndex(), 0);
    EXPECT_TRUE(frame.GetTopBar()->GetCaption().isEmpty());
}

// A double click on a module button posts two choices: each is handled, the second after the first has ended,
// never inside its device rescan; a tab change that arrives while the state is busy waits the same way.
TEST_F(MainFrame, APageChangeWaitsUntilTheStateIsIdle)
{
    volumes.count = 1;
    CCoolButton* button = frame.GetStartPage()->GetButton(1004);
    button->click();
    button->click();
    // Several rounds, because a choice that finds the state busy is put off to a later one.
    for (int i = 0; i < 4; ++i)
        apptest::PumpEvents();
    // One scan for each click: the second choice is neither dropped nor merged with the first.
    EXPECT_EQ(volumes.scans, 2);
    EXPECT_FALSE(Params().IsBusy());
    EXPECT_EQ(Main().GetActiveIndex(), 1);

    // Held in an optional so that reset() can end the busy state in the middle of the test, not
    // only at the end of the block.
    std::optional<CGlobalParamTable::CBusyScope> busy(&Params());
    frame.GetTopBar()->GetTab(0)->click();
    apptest::PumpEvents();
    EXPECT_EQ(Main().GetActiveIndex(), 1) << "not while busy";
    busy.reset();
    // No new click is made: the tab change held back earlier must now go through by itself.
    apptest::PumpEvents();
    EXPECT_EQ(Main().GetActiveIndex(), 0);
}

TEST_F(MainFrame, HelpKeyOpensTheHelpFileThroughTheDesktop)
{
    apptest::CRecordingUrlOpener desktop;
    const std::string help = plat::ProgramFolder() + "/help.chm";
    {
        // No help file beside the program: the user is told that it is missing, and the desktop is not asked.
        ASSERT_FALSE(plat::PathExists(help));
        apptest::CScriptedBoxes boxes;
        // The key counts as handled even when there is no help to show; the return value is true
        // in all three situations of this test.
        EXPECT_TRUE(frame.OnHelpInfo());
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, "The help file is missing:\n\n" + help +
                                           "\n\nIt was not installed beside the program. The Case Study tab shows "
                                           "the program's own help.");
        EXPECT_EQ(boxes.shown[0].owner, &frame);
        EXPECT_TRUE(desktop.opened.empty());
    }
    // A help file that is there.
    std::ofstream(help) << "help";
    // Removes the help file however the test ends, also when an ASSERT returns early. A file left
    // behind would break the next run, which starts by requiring that none exists.
    struct CRemove {
        std::string path;
        ~CRemove() { std::remove(path.c_str()); }
    } remove{help};
    {
        // Nothing opens it: the user is told, over the main window.
        desktop.succeed = false;
        apptest::CScriptedBoxes boxes;
        EXPECT_TRUE(frame.OnHelpInfo());
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text,
                  "The help file could not be opened:\n\n" + help + "\n\nNo program of this desktop opens it.");
        EXPECT_EQ(boxes.shown[0].owner, &frame);
    }
    desktop.succeed = true;
    apptest::CScriptedBoxes none;
    EXPECT_TRUE(frame.OnHelpInfo());
    EXPECT_TRUE(none.shown.empty());
    // Two entries, from the failed and the successful attempt; the missing file never got as far
    // as the desktop.
    EXPECT_EQ(desktop.opened, (std::vector<std::string>(2, help)));
}

// A volume whose kind is read as the test says.
class CKindVolume : public IVolumeIO {
public:
    CKindVolume(uint32_t code, std::optional<uint32_t> written) : m_code(code), m_written(written) {}
    uint32_t ReadSectors(uint64_t, void*, uint32_t) override { return 1; }
    uint32_t GetDeviceType(uint32_t&) override { return 1; }
    // Writes the kind only when the test supplied one, and returns the code either way. That
    // allows a call that fails and leaves the caller's variable untouched, and one that fails
    // after writing to it.
    uint32_t GetVolumeKind(uint32_t& kind) override
    {
        if (m_written)
            kind = *m_written;
        return m_code;
    }
    uint32_t GetGeometry(tagDeviceGeometry&) override { return 1; }
    uint32_t GetDeviceName(std::string&) override { return 1; }
    bool IsRemovable() override { return false; }
    uint32_t GetVolumeIndex() override { return 0; }
    uint32_t GetDriveLetter(std::string&) override { return 0; }
    bool Open(const tagVolumeInfo&, uint32_t) override { return true; }

private:
    uint32_t m_code;
    // Empty means GetVolumeKind leaves its output parameter as it was.
    std::optional<uint32_t> m_written;
};

// The kind counts only when the code is 0: a whole disk then gives deep scan whatever onlyDeleted
// says. Otherwise onlyDeleted chooses undelete and its absence the advanced module. The last case
// returns 1627 after writing the whole-disk kind, and must still give undelete, so a kind from a
// failed call is ignored.
TEST(WizardModule, WholeDiskMeansDeepScanAndAFailedKindIsNoWholeDisk)
{
    struct {
        uint32_t code;
        std::optional<uint32_t> written;
        bool onlyDeleted;
        uint32_t module;
    } cases[] = {
        {0, kVolumeWholeDisk, true, kModuleDeepScan},  {0, kVolumeWholeDisk, false, kModuleDeepScan},
        {0, kVolumeBasic, true, kModuleUndelete},      {0, kVolumeBasic, false, kModuleAdvanced},
        {1627, {}, true, kModuleUndelete},             {1627, {}, false, kModuleAdvanced},
        {1627, kVolumeWholeDisk, true, kModuleUndelete},
    };
    for (const auto& c : cases) {
        CKindVolume volume(c.code, c.written);
        EXPECT_EQ(CMainFrame::WizardModuleFor(&volume, c.onlyDeleted), c.module)
            << c.code << " " << c.written.value_or(0) << " " << c.onlyDeleted;
    }
}

}  // namespace
