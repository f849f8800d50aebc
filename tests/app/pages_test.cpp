// Enter and Escape on the pages: neither ever hides a page. Escape writes the page's trace line; Enter does
// nothing, not even press the button that has the focus.
#include "apptestsupport.h"

#include "app/coolbutton.h"
#include "app/deviceselectdlg.h"
#include "app/startpagedlg.h"
#include "app/vieweulapagedlg.h"
#include "app/wizardpage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include <functional>
#include <memory>

namespace {

// The events go straight to the target, so it needs no keyboard focus, and sendEvent returns only
// once they are handled. The pump afterwards runs whatever the handlers queued, so that a delayed
// hide would show up in the checks.
void Press(QWidget* target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
    apptest::PumpEvents();
}

// Carries a factory instead of a page, so each test builds its own and no widget is made while the
// parameters are set up.
struct tagPageCase {
    const char* name;
    std::function<std::unique_ptr<CDialogBase>()> make;
};

class Pages : public ::testing::TestWithParam<tagPageCase> {
protected:
    void SetUp() override
    {
        host.resize(800, 452);
        page = GetParam().make();
        page->Create(&host);
        page->setGeometry(host.rect());
        page->show();
        host.show();
        // Lets the events of showing run first, so that they do not mix with the key under test.
        apptest::PumpEvents();
    }
    void TearDown() override { host.hide(); }

    // Declared before the page so that it is destroyed after it: Qt deletes a parent's children,
    // and the pointer below owns the page.
    QWidget host;
    std::unique_ptr<CDialogBase> page;
};

TEST_P(Pages, EscapeOnlyWritesTheTraceLine)
{
    testing::internal::CaptureStderr();
    Press(page.get(), Qt::Key_Escape);
    // The whole captured text is compared, so a second trace line, for instance from the key's
    // release, would fail too.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CSingleView::OnCancel();\n");
    EXPECT_FALSE(page->isHidden());
    EXPECT_TRUE(page->HasWindow());
}

TEST_P(Pages, EnterDoesNothing)
{
    // Qt reports the main key and the keypad key under different codes, so both are tried.
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        Press(page.get(), key);
        EXPECT_FALSE(page->isHidden()) << key;
        EXPECT_TRUE(page->HasWindow());
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, Pages,
    ::testing::Values(tagPageCase{"StartPage", [] { return std::make_unique<CStartPageDlg>(); }},
                      tagPageCase{"QuickHelpPage", [] { return std::make_unique<CViewEULAPageDlg>(); }},
                      tagPageCase{"DevicePage", [] { return std::make_unique<CDeviceSelectDlg>(); }},
                      tagPageCase{"WizardPage", [] { return std::make_unique<CWizardPage>(180, nullptr); }}),
    [](const ::testing::TestParamInfo<tagPageCase>& param) { return std::string(param.param.name); });

TEST(StartPage, EnterOnAFocusedModuleButtonPressesNothing)
{
    QWidget host;
    host.resize(800, 452);
    CStartPageDlg page;
    page.Create(&host);
    page.setGeometry(host.rect());
    page.show();
    host.show();
    CCoolButton* undelete = page.GetButton(1003);
    int clicks = 0;
    QObject::connect(undelete, &QAbstractButton::clicked, [&clicks] { ++clicks; });
    undelete->setFocus();
    // The button is both the focused widget and the direct target, the case in which a default key
    // handler would be likeliest to click it.
    Press(undelete, Qt::Key_Return);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(page.isHidden());
    host.hide();
}

TEST(AboutPanel, EnterAndEscapeLeaveThePanelOnScreen)
{
    QWidget host;
    host.resize(800, 452);
    CStartPageDlg page;
    page.Create(&host);
    page.show();
    host.show();
    CAboutPanelDlg* panel = page.GetAboutPanel();
    // The later checks mean something only if the panel starts out shown.
    ASSERT_FALSE(panel->isHidden());

    testing::internal::CaptureStderr();
    Press(panel, Qt::Key_Escape);
    // The text holds the panel's line alone, so the page behind it must not answer the same Escape
    // with its own.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CAboutPanelDlg::OnCancel();\n");
    Press(panel, Qt::Key_Return);
    Press(panel->GetUpdateButton(), Qt::Key_Return);
    EXPECT_FALSE(panel->isHidden());
    EXPECT_FALSE(page.isHidden());
    host.hide();
}

}  // namespace
