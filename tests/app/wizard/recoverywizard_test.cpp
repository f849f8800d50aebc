// The recovery wizard over the volume list of a real disk image (a partition table with FAT16, NTFS, FAT12 and an
// unknown partition, made by the fixture scripts), walked with scripted answers: the page order with and without
// the "only deleted files" box, the box's state by row, the deep-scan page's choices, the summary, the refusal
// without a selection, cancelling, and the deep-scan page's layout.
#include "apptestsupport.h"

#include "app/controls/darkbutton.h"
#include "app/shell/mainframe.h"
#include "app/wizard/recoverywizarddlg.h"
#include "kernel/base/volumeinfo.h"
#include "platform/devicetable.h"
#include "testpaths.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QTreeWidget>

#include <deque>
#include <functional>

namespace {

using Step = std::function<void(CRecoveryWizardDlg&)>;

// Runs the wizard modally and its steps inside it, one every 20 ms, so that what a step posts (a Next or Back
// pressed for the user) is handled before the next step. Returns the wizard's result and the page shown before
// each step.
struct tagRun {
    // What DoModal returned, which the tests compare with IDOK or IDCANCEL.
    int result = 0;
    // One entry for each step that ran, taken before the step acts. The page that the last step
    // leads to is therefore not in the list.
    std::vector<int> pages;
};

// The timer handler holds run, pending and timer by reference. That works because DoModal returns
// only once the wizard has ended, and the timer goes with this frame. Steps still pending at that
// moment never run, which shows as a shorter page list.
tagRun RunWizard(CRecoveryWizardDlg& wizard, std::vector<Step> steps)
{
    tagRun run;
    std::deque<Step> pending(steps.begin(), steps.end());
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // The timer starts before the wizard is on screen, so an early tick must not use up a
        // step.
        if (!wizard.isVisible())
            return;
        if (pending.empty()) {
            // Steps that did not end the wizard: it is closed.
            timer.stop();
            // A test that only looks at something, such as the list test, ends this way and needs
            // no closing step of its own.
            wizard.reject();
            return;
        }
        // A copy, because pop_front destroys the element that front refers to.
        Step step = pending.front();
        pending.pop_front();
        run.pages.push_back(wizard.GetActiveIndex());
        step(wizard);
    });
    // Started first, since DoModal blocks until the wizard ends and the steps can run only from
    // its event loop.
    timer.start(20);
    run.result = wizard.DoModal();
    return run;
}

// Has the signature of a Step, so tests put the bare name in their lists. On the summary page the
// same button finishes the wizard with IDOK.
void Next(CRecoveryWizardDlg& wizard)
{
    wizard.GetButton(1035)->click();
}

void Back(CRecoveryWizardDlg& wizard)
{
    wizard.GetButton(1034)->click();
}

// Selects the device list's row whose name begins with the text.
void Select(CRecoveryWizardDlg& wizard, const QString& name)
{
    // Compares the first column only and takes the first match, so a prefix such as "PRIMARY1"
    // finds "PRIMARY1(C:,FAT16)" without naming the letter or the file system.
    QTreeWidget* list = wizard.GetDevicePage()->GetDeviceList();
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        if (list->topLevelItem(row)->text(0).startsWith(name)) {
            list->setCurrentItem(list->topLevelItem(row));
            return;
        }
    }
    // Not fatal: the calling step goes on with whatever row was current before.
    ADD_FAILURE() << "no row " << name.toStdString();
}

QCheckBox* OnlyDeleted(CRecoveryWizardDlg& wizard)
{
    return wizard.GetDevicePage()->GetOnlyDeletedBox();
}

// Every test gets a new frame and a freshly read volume list with nothing selected. The frame is a
// member, so it exists before the constructor body registers it and is still alive when the
// destructor body unregisters it.
class RecoveryWizard : public ::testing::Test {
protected:
    RecoveryWizard()
    {
        // Must come before RefreshVolumes, so that the volume list is built from the image and not
        // from the disks of the machine running the test.
        plat::InjectDeviceTable({{plat::kDeviceHardDisk, 0, testsupport::TestData("mbr-mixed.img"), 0}});
        SetMainFrame(&frame);
        frame.Create("Vardamo", QRect(0, 0, 800, 600));
        frame.GetGlobalParams()->RefreshVolumes();
        // -1 means no selection; the refusal test later checks that it is still there.
        frame.GetGlobalParams()->SetSelectedVolume(-1);
    }
    ~RecoveryWizard() override
    {
        SetMainFrame(nullptr);
        plat::ResetDeviceTable();
    }
    // The volume list's entry of the selected volume.
    const tagVolumeInfo* Selected()
    {
        CGlobalParamTable* params = frame.GetGlobalParams();
        const int32_t index = params->GetSelectedVolume();
        // The index may be -1, so the entry is looked up only when the selection has a volume
        // behind it.
        return params->GetSelectedVolumeIO() != nullptr ? params->GetVolumeManager()->GetVolumeInfo(index) : nullptr;
    }

    CMainFrame frame;
};

TEST_F(RecoveryWizard, ListsEveryVolumeAndDeviceInListOrder)
{
    CRecoveryWizardDlg wizard(&frame);
    std::vector<std::vector<QString>> rows;
    // The single step runs on page 0, before any Next: the device page's list is already filled
    // while that page is not yet showing.
    RunWizard(wizard, {[&](CRecoveryWizardDlg& w) {
             QTreeWidget* list = w.GetDevicePage()->GetDeviceList();
             for (int row = 0; row < list->topLevelItemCount(); ++row) {
                 QTreeWidgetItem* item = list->topLevelItem(row);
                 rows.push_back({item->text(0), item->text(1), item->text(2), item->text(3),
                                 item->data(0, Qt::UserRole).toString()});
             }
         }});
    // Fatal, because the lines below index rows 0 to 6: the disk and its six partitions.
    ASSERT_EQ(rows.size(), 7u);
    // The disk's own name is taken as found; what counts is that the volumes name the same text as
    // their parent in the fourth column.
    const QString disk = rows[0][0];
    // The last value is the row's user data, which runs 0, 1, 2, 3 over the rows compared in full,
    // in step with the list order.
    EXPECT_EQ(rows[0], (std::vector<QString>{disk, "Physical Device", "64.00MB", "", "0"}));
    EXPECT_EQ(rows[1], (std::vector<QString>{"PRIMARY1(C:,FAT16)", "Basic Volume", "16.00MB", disk, "1"}));
    EXPECT_EQ(rows[2], (std::vector<QString>{"PRIMNTFS(D:,NTFS)", "Basic Volume", "12.00MB", disk, "2"}));
    EXPECT_EQ(rows[3], (std::vector<QString>{"LOGICAL5(E:,FAT12)", "Basic Volume", "2.00MB", disk, "3"}));
    // The unidentified partition takes no drive letter: E: stands before it and F: comes right
    // after.
    EXPECT_EQ(rows[4][0], "(Unidentified)");
    EXPECT_EQ(rows[5][0], "LOGICAL7(F:,FAT16)");
    EXPECT_EQ(rows[6][0], "LOGNTFS(G:,NTFS)");
}

TEST_F(RecoveryWizard, OnlyDeletedPassesOverTheDeepScanPageBothWays)
{
    CRecoveryWizardDlg wizard(&frame);
    QString device, type, module;
    const tagRun run = RunWizard(wizard, {
        Next,
        [](CRecoveryWizardDlg& w) {
            // The row comes first, since selecting a row clears the box; ticked earlier, the tick
            // would be lost and the deep-scan page would appear.
            Select(w, "PRIMARY1");
            ASSERT_TRUE(OnlyDeleted(w)->isEnabled());
            OnlyDeleted(w)->setChecked(true);
            Next(w);
        },
        [&](CRecoveryWizardDlg& w) {
            device = w.GetSummaryPage()->GetDeviceText();
            type = w.GetSummaryPage()->GetTypeText();
            module = w.GetSummaryPage()->GetModuleText();
            Back(w);
        },
        Next,
        Next,
    });
    // Page 2 is missing in both directions: 1 to 3, back to 1, then 3 again. The second Next on
    // page 1 selects nothing anew, so the row and the tick outlived the Back.
    EXPECT_EQ(run.pages, (std::vector<int>{0, 1, 3, 1, 3}));
    EXPECT_EQ(run.result, IDOK);
    EXPECT_TRUE(wizard.GetOnlyDeleted());
    EXPECT_FALSE(wizard.GetUseDeepScan());
    EXPECT_EQ(device, "PRIMARY1(C:,FAT16)");
    EXPECT_EQ(type, "Basic Volume");
    EXPECT_EQ(module, "Undelete Recovery");
    ASSERT_NE(Selected(), nullptr);
    EXPECT_EQ(Selected()->strLabel, "PRIMARY1");
    // The main frame sets the module by the same rule.
    EXPECT_EQ(CMainFrame::WizardModuleFor(frame.GetGlobalParams()->GetSelectedVolumeIO(), wizard.GetOnlyDeleted()),
              kModuleUndelete);
}

TEST_F(RecoveryWizard, AnswersAndTheModuleTheSummaryNames)
{
    struct {
        // Start of the row's name; empty stands for the disk itself, which is row 0.
        const char* row;
        bool useDeep;       // "Use Deep Scan function" chosen on the deep-scan page
        // Applied only when useDeep is set, so a case with useDeep false must have false here too.
        bool deepOnly;
        // For a volume this stays "Advanced Recovery" whether or not the deep scan is chosen, as
        // the first two cases show.
        const char* module;
        const char* type;
    } cases[] = {
        {"PRIMNTFS", false, false, "Advanced Recovery", "Basic Volume"},
        {"LOGICAL5", true, false, "Advanced Recovery", "Basic Volume"},
        // A physical device is always the deep scan, whatever the answers.
        {"", true, true, "Deep Scan Recovery", "Physical Device"},
        {"", false, false, "Deep Scan Recovery", "Physical Device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.row) + (c.useDeep ? " deep" : "") + (c.deepOnly ? " only" : ""));
        // A new wizard for each case, while the frame and its selection carry over; startedOff
        // checks that the deep-scan answers of the case before do not.
        CRecoveryWizardDlg wizard(&frame);
        QString module, type;
        // Stays false if the deep-scan step is never reached, so the check after the run fails
        // then as well.
        bool startedOff = false;
        const tagRun run = RunWizard(wizard, {
            Next,
            [&](CRecoveryWizardDlg& w) {
                if (c.row[0] != '\0')
                    Select(w, c.row);
                else
                    w.GetDevicePage()->GetDeviceList()->setCurrentItem(
                        w.GetDevicePage()->GetDeviceList()->topLevelItem(0));
                Next(w);
            },
            [&](CRecoveryWizardDlg& w) {
                CRecoveryWizardPage_DeepScanSetting* page = w.GetDeepScanPage();
                auto* use = qobject_cast<QRadioButton*>(page->GetDlgItem(1023));
                auto* dont = qobject_cast<QRadioButton*>(page->GetDlgItem(1024));
                auto* only = qobject_cast<QCheckBox*>(page->GetDlgItem(1028));
                startedOff = dont->isChecked() && !use->isChecked() && !only->isEnabled() &&
                             !page->GetFileTypeTree()->isEnabled() && !only->isChecked();
                if (c.useDeep) {
                    // A click, unlike setChecked, also emits the clicked signal, as a user's press
                    // would.
                    use->click();
                    EXPECT_TRUE(only->isEnabled());
                    EXPECT_TRUE(page->GetFileTypeTree()->isEnabled());
                    only->setChecked(c.deepOnly);
                }
                Next(w);
            },
            [&](CRecoveryWizardDlg& w) {
                module = w.GetSummaryPage()->GetModuleText();
                type = w.GetSummaryPage()->GetTypeText();
                Next(w);
            },
        });
        // The box for deleted files is left alone here, so page 2 is visited in every case, the
        // physical device included.
        EXPECT_EQ(run.pages, (std::vector<int>{0, 1, 2, 3}));
        EXPECT_EQ(run.result, IDOK);
        EXPECT_TRUE(startedOff);
        EXPECT_EQ(wizard.GetUseDeepScan(), c.useDeep);
        EXPECT_EQ(wizard.GetDeepScanOnly(), c.deepOnly);
        EXPECT_FALSE(wizard.GetOnlyDeleted());
        EXPECT_EQ(module.toStdString(), c.module);
        EXPECT_EQ(type.toStdString(), c.type);
    }
}

TEST_F(RecoveryWizard, OnlyDeletedBoxFollowsTheRow)
{
    CRecoveryWizardDlg wizard(&frame);
    std::vector<std::pair<bool, bool>> states;  // enabled, checked after each selection
    RunWizard(wizard, {Next, [&](CRecoveryWizardDlg& w) {
                     for (const char* row : {"PRIMARY1", "", "LOGICAL5", "(Unidentified)", "PRIMNTFS"}) {
                         // Ticked before every selection, even where the box is disabled, so an
                         // unticked box afterwards proves that the selection cleared it.
                         OnlyDeleted(w)->setChecked(true);
                         if (row[0] == '\0')
                             w.GetDevicePage()->GetDeviceList()->setCurrentItem(
                                 w.GetDevicePage()->GetDeviceList()->topLevelItem(0));
                         else
                             Select(w, row);
                         states.emplace_back(OnlyDeleted(w)->isEnabled(), OnlyDeleted(w)->isChecked());
                     }
                 }});
    // The FAT16, FAT12 and NTFS rows enable the box; the disk and the unidentified partition
    // disable it. The order alternates, so each change is seen in both directions.
    EXPECT_EQ(states, (std::vector<std::pair<bool, bool>>{
                          {true, false}, {false, false}, {true, false}, {false, false}, {true, false}}));
}

TEST_F(RecoveryWizard, NextWithoutASelectionAndCancelling)
{
    // Collects the message boxes in shown, from which the refusal's text and flags are read below.
    apptest::CScriptedBoxes boxes;
    CRecoveryWizardDlg wizard(&frame);
    // The second Next is pressed on the device page with no row selected; the third step then
    // presses the wizard's cancel button.
    const tagRun refused = RunWizard(wizard, {Next, Next, [](CRecoveryWizardDlg& w) { w.GetButton(2)->click(); }});
    EXPECT_EQ(refused.pages, (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(refused.result, IDCANCEL);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Please select a device to recover.");
    EXPECT_EQ(boxes.shown[0].flags, MB_ICONINFORMATION);
    EXPECT_EQ(frame.GetGlobalParams()->GetSelectedVolume(), -1);

    // The close box on the summary page, and Enter, which does nothing.
    CRecoveryWizardDlg closed(&frame);
    const tagRun run = RunWizard(closed, {
        Next, [](CRecoveryWizardDlg& w) { Select(w, "PRIMARY1"); Next(w); }, Next,
        [](CRecoveryWizardDlg& w) { w.accept(); },
        [](CRecoveryWizardDlg& w) { w.reject(); },
    });
    // The second 3 shows that accept left the wizard open on the summary page; only the reject
    // after it ended the run.
    EXPECT_EQ(run.pages, (std::vector<int>{0, 1, 2, 3, 3}));
    EXPECT_EQ(run.result, IDCANCEL);
}

TEST_F(RecoveryWizard, BackButtonAndPageLayout)
{
    CRecoveryWizardDlg wizard(&frame);
    // Filled from isHidden, which tells the button's own state, whereas isVisible would also
    // depend on its parents.
    std::vector<bool> backShown;
    QRect page, title, tree;
    QRect titleAgain, treeAgain;
    RunWizard(wizard, {
        [&](CRecoveryWizardDlg& w) {
            backShown.push_back(!w.GetButton(1034)->isHidden());
            Next(w);
        },
        [&](CRecoveryWizardDlg& w) {
            backShown.push_back(!w.GetButton(1034)->isHidden());
            Select(w, "PRIMARY1");
            Next(w);
        },
        [&](CRecoveryWizardDlg& w) {
            CRecoveryWizardPage_DeepScanSetting* deep = w.GetDeepScanPage();
            page = deep->geometry();
            // On this page 1035 is the title; the wizard's own button with that number is Next,
            // reached through GetButton.
            title = deep->GetDlgItem(1035)->geometry();
            tree = deep->GetFileTypeTree()->geometry();
            // Resized again at the same size: nothing moves.
            deep->resize(deep->width() + 1, deep->height());
            // Qt sends no resize event for an unchanged size, hence the detour over one pixel
            // more. Two layouts run, and any offset that added up would show in the second
            // reading.
            deep->resize(page.size());
            titleAgain = deep->GetDlgItem(1035)->geometry();
            treeAgain = deep->GetFileTypeTree()->geometry();
            Back(w);
        },
        Back,
        [&](CRecoveryWizardDlg& w) { backShown.push_back(!w.GetButton(1034)->isHidden()); },
    });
    // Page 0, page 1, and page 0 again after two Backs from page 2: the button has to disappear
    // again, not merely start hidden.
    EXPECT_EQ(backShown, (std::vector<bool>{false, true, false}));
    // Pages fill the wizard above its buttons, less 10 px.
    EXPECT_EQ(page, QRect(0, 0, wizard.width(), wizard.GetButton(1035)->y() - 10));
    // Whole-number division: a page 501 wide with a title 200 wide puts the title at 150.
    EXPECT_EQ(title.x(), (page.width() - title.width()) / 2) << "the title stands in the middle";
    // QRect's bottom is top + height - 1, so 1 is added to get the real edge, which lies 10 px
    // above the page's end.
    EXPECT_EQ(tree.bottom() + 1, page.height() - 10);
    EXPECT_EQ(titleAgain, title);
    EXPECT_EQ(treeAgain, tree);
}

}  // namespace
