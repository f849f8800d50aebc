// Enter and Escape on the pages: neither ever hides a page. Escape writes the page's trace line; Enter does
// nothing, not even press the button that has the focus.
#include "apptestsupport.h"

#include "app/controls/coolbutton.h"
#include "app/recovery/deviceselectdlg.h"
#include "app/shell/startpagedlg.h"
#include "app/shell/vieweulapagedlg.h"
#include "app/wizard/wizardpage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

#include <functional>
#include <memory>

namespace {

// Sends the press and the release directly to the target, then runs the event loop so that
// anything the key has posted takes effect before the caller checks the page.
void Press(QWidget* target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
    apptest::PumpEvents();
}

// Carries a function that makes the page rather than a page, so the parameter list creates no
// widgets and each test gets a new one in SetUp.
struct tagPageCase {
    const char* name;
    std::function<std::unique_ptr<CDialogBase>()> make;
};

// Runs each test once per page kind, with the page shown inside a host window. The host is
// declared before the page, so the page is destroyed first and leaves its parent. In the other
// order the host would delete its child, and the unique_ptr would then delete it a second time.
class Pages : public ::testing::TestWithParam<tagPageCase> {
protected:
    void SetUp() override
    {
        // The size of the page area in an 800 x 600 main frame: 600 less 148 for the two bars.
        host.resize(800, 452);
        page = GetParam().make();
        page->Create(&host);
        page->setGeometry(host.rect());
        page->show();
        host.show();
        apptest::PumpEvents();
    }
    void TearDown() override { host.hide(); }

    QWidget host;
    std::unique_ptr<CDialogBase> page;
};

TEST_P(Pages, EscapeOnlyWritesTheTraceLine)
{
    testing::internal::CaptureStderr();
    Press(page.get(), Qt::Key_Escape);
    // Compared whole, so the key must write this line once and nothing else.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CSingleView::OnCancel();\n");
    EXPECT_FALSE(page->isHidden());
    EXPECT_TRUE(page->HasWindow());
}

TEST_P(Pages, EnterDoesNothing)
{
    // Qt has separate codes for the main Return key and the keypad's Enter, so both are tried.
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        Press(page.get(), key);
        EXPECT_FALSE(page->isHidden()) << key;
        EXPECT_TRUE(page->HasWindow());
    }
}

// The last argument turns each case's name into part of the test's name, where GoogleTest accepts
// only letters, digits and underscores.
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
    // Goes to the button itself, not to the page. A key event that a widget doesn't accept is
    // passed on to its parent, so the page may get to see it too.
    Press(undelete, Qt::Key_Return);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(page.isHidden());
    host.hide();
}

// The panel sits inside the start page, so a key sent to it must hide neither of the two. The
// capture ends before the Enter presses, so only the line written by Escape is compared.
TEST(AboutPanel, EnterAndEscapeLeaveThePanelOnScreen)
{
    QWidget host;
    host.resize(800, 452);
    CStartPageDlg page;
    page.Create(&host);
    page.show();
    host.show();
    CAboutPanelDlg* panel = page.GetAboutPanel();
    ASSERT_FALSE(panel->isHidden());

    testing::internal::CaptureStderr();
    Press(panel, Qt::Key_Escape);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CAboutPanelDlg::OnCancel();\n");
    Press(panel, Qt::Key_Return);
    Press(panel->GetUpdateButton(), Qt::Key_Return);
    EXPECT_FALSE(panel->isHidden());
    EXPECT_FALSE(page.isHidden());
    host.hide();
}

}  // namespace

namespace {

TEST(StartPage, LayoutFollowsTheSizeWithoutClamping)
{
    struct {
        QSize page;
        int gap;  // (H - 215 - 101) / 3, truncated toward zero
    } cases[] = {{{800, 452}, 45}, {{1000, 600}, 94}, {{800, 300}, -5}};
    // Traced for 800 x 452: the gap is 136 / 3 = 45, so the buttons stand at y = 45 + 58 = 103 and
    // the panel at 452 - 101 - 45 = 306. At a height of 300 the gap is -16 / 3 = -5 and is used as
    // it is, which moves the buttons up to 53 and the panel down to 204.
    for (const auto& c : cases) {
        QWidget host;
        host.resize(c.page);
        CStartPageDlg page;
        page.Create(&host);
        page.setGeometry(QRect(QPoint(0, 0), c.page));
        page.show();
        host.show();
        apptest::PumpEvents();
        const int w = c.page.width();
        const int h = c.page.height();
        const int left = (w - 552) / 2;
        EXPECT_EQ(page.GetAboutPanel()->geometry(), QRect((w - 387) / 2, h - 101 - c.gap, 387, 101)) << w << "x" << h;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(page.GetButton(1003 + i)->geometry(), QRect(left + 24 + i * 131, c.gap + 58, 107, 95)) << i;
        // Placed even though it is hidden. At 100 pixels high from h - 90, it reaches 10 pixels
        // below the page.
        EXPECT_EQ(page.GetButton(1007)->geometry(), QRect(10, h - 90, 100, 100));
        EXPECT_TRUE(page.GetButton(1007)->isHidden());
        host.hide();
    }
}

TEST(WizardPage, HeaderBandShowsTheTitleControlsText)
{
    QWidget host;
    host.resize(400, 300);
    // A fixed base size keeps the title font check from depending on the platform's default font.
    QFont dialogFont = host.font();
    dialogFont.setPixelSize(11);

    CWizardPage plain(180, nullptr);
    plain.setFont(dialogFont);
    plain.Create(&host);
    plain.setGeometry(0, 0, 400, 300);
    QImage noTitle = apptest::Grab(plain);
    EXPECT_EQ(apptest::Pixel(noTitle, 5, 5), QColor(Qt::white)) << "no title control: no band";

    CWizardPage titled(180, nullptr);
    titled.setFont(dialogFont);
    auto* title = new QLabel("Recovery Wizard", &titled);
    // Create finds the title by this object name, so the label has to exist and be named before
    // that call. The page then hides the label and paints its text itself.
    title->setObjectName("c1035");
    titled.Create(&host);
    titled.setGeometry(0, 0, 400, 300);
    EXPECT_TRUE(title->isHidden());
    EXPECT_EQ(titled.GetTitleFont().pixelSize(), 16);
    EXPECT_EQ(titled.GetTitleFont().weight(), QFont::Bold);
    QImage band = apptest::Grab(titled);
    EXPECT_EQ(apptest::Pixel(band, 5, 5), QColor(Qt::black));
    // At x = 5 both samples lie left of the title text: y = 5 is inside the band and y = 65 is
    // below it.
    EXPECT_EQ(apptest::Pixel(band, 5, 65), QColor(Qt::white));
    // Some white title text inside the band, from x = 30 on.
    bool text = false;
    // Stops at the first pixel brighter than half of 255. The band is black, so such a pixel can
    // only come from the text, and softened letter edges don't matter.
    for (int x = 30; x < 200 && !text; ++x) {
        for (int y = 10; y < 50 && !text; ++y)
            text = apptest::Pixel(band, x, y).lightness() > 128;
    }
    EXPECT_TRUE(text);
}

}  // namespace
