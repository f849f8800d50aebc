// The Setting dialog (through the about panel's Setting button) and the waiting box.
#include "apptestsupport.h"

#include "app/shell/aboutpaneldlg.h"
#include "app/controls/coolbutton.h"
#include "app/shell/mainframe.h"
#include "app/shell/startpagedlg.h"
#include "app/shell/settingdlg.h"
#include "app/browser/waitingdlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include <functional>

namespace {

// Call this before the code that opens the dialog: a modal call returns only once the dialog has
// ended, so the step has to be waiting already.
void WhenDialogShows(std::function<void(CSettingDlg*)> step)
{
    apptest::WhenModalShows<CSettingDlg>(std::move(step));
}

// The cast gives null when the id doesn't belong to a check box. The callers use the result
// unchecked, so the id must be one of a check box.
QCheckBox* Box(CSettingDlg* dialog, int id)
{
    return qobject_cast<QCheckBox*>(dialog->GetDlgItem(id));
}

// The volumes are declared before the frame, so they exist while the frame is created and are
// destroyed after it. The destructor's body runs before the members go, so the global main frame
// pointer is cleared while the frame is still alive.
class SettingDialog : public ::testing::Test {
protected:
    SettingDialog()
    {
        SetMainFrame(&frame);
        frame.Create("Vardamo", QRect(0, 0, 800, 600));
    }
    ~SettingDialog() override { SetMainFrame(nullptr); }
    apptest::CFakeVolumes volumes;
    CMainFrame frame;
};

TEST_F(SettingDialog, OkWritesTheBoxesBackCancelLeavesTheSwitches)
{
    CAboutPanelDlg* panel = frame.GetStartPage()->GetAboutPanel();
    // The cases share the volumes, so each starts from what the one before left. After the third,
    // dynamic is on and basic off; the last then sets the opposite in the boxes and must change
    // neither.
    struct {
        const char* press;  // the button that ends the dialog
        bool dynamic;
        bool basic;
    } cases[] = {{"cancel", false, false}, {"ok", false, false}, {"ok", true, false}, {"escape", false, true}};
    for (const auto& c : cases) {
        const bool before[] = {volumes.dynamic, volumes.basic};
        bool shownDynamic = false;
        bool shownBasic = false;
        // Capturing by reference works because OnSetting below returns only after the dialog has
        // ended, within the same pass of the loop.
        WhenDialogShows([&](CSettingDlg* dialog) {
            shownDynamic = Box(dialog, 1028)->isChecked();
            shownBasic = Box(dialog, 1029)->isChecked();
            Box(dialog, 1028)->setChecked(c.dynamic);
            Box(dialog, 1029)->setChecked(c.basic);
            // The wrap in std::string makes this compare the text; two const char pointers would
            // be compared by address.
            if (std::string(c.press) == "ok")
                qobject_cast<CCoolButton*>(dialog->GetDlgItem(1))->click();
            else if (std::string(c.press) == "cancel")
                qobject_cast<CCoolButton*>(dialog->GetDlgItem(2))->click();
            else
                dialog->reject();
        });
        panel->OnSetting();
        EXPECT_EQ(shownDynamic, before[0]) << c.press;
        EXPECT_EQ(shownBasic, before[1]) << c.press;
        if (std::string(c.press) == "ok") {
            EXPECT_EQ(volumes.dynamic, c.dynamic);
            EXPECT_EQ(volumes.basic, c.basic);
        } else {
            EXPECT_EQ(volumes.dynamic, before[0]) << c.press;
            EXPECT_EQ(volumes.basic, before[1]) << c.press;
        }
    }
}

TEST(SettingDlg, EnterPressesOk)
{
    CSettingDlg dialog(nullptr);
    // Set before the dialog opens and not touched by the step, so finding it still true at the end
    // shows that OK kept the box as it was loaded.
    dialog.m_bDynamicVolume = true;
    int result = 0;
    // A zero timer fires only when an event loop runs, here the one inside DoModal, so the key
    // reaches a dialog that is already open.
    QTimer::singleShot(0, [&dialog] {
        Box(&dialog, 1029)->setChecked(true);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &enter);
    });
    result = dialog.DoModal();
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(dialog.m_bDynamicVolume);
    EXPECT_TRUE(dialog.m_bBasicVolume);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Setting");
}

TEST(WaitingDlg, ShowsItsLineCentredOnTheScreen)
{
    CWaitingDlg box;
    ASSERT_TRUE(box.Create(nullptr));
    EXPECT_TRUE(box.isWindow());
    box.CenterWindow();
    box.show();
    // Paints at once, without waiting for the event loop.
    box.repaint();
    apptest::PumpEvents();
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(box.GetMessageStatic()->text().toStdString(),
              "Filtering the list of recovered files, please wait...");
    EXPECT_TRUE(box.windowTitle().isEmpty());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Within the window frame's few pixels, which the window system adds once the box is shown.
    EXPECT_NEAR(box.frameGeometry().center().x(), screen.center().x(), 4);
    EXPECT_NEAR(box.frameGeometry().center().y(), screen.center().y(), 4);
    box.DestroyWindow();
    EXPECT_FALSE(box.isVisible());
    EXPECT_FALSE(box.HasWindow());
}

}  // namespace
