// Links: the about panel's targets, opening through the desktop seam, and the desktop opener's argument vector.
#include "apptestsupport.h"

#include "app/shell/aboutpaneldlg.h"
#include "app/controls/appsettings.h"
#include "app/shell/helpviewpage.h"
#include "app/controls/coolbutton.h"
#include "app/controls/hyperlink.h"
#include "app/controls/urlopener.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>

#include <cstdlib>
#include <fstream>
#include <memory>

namespace {

// Sends a left press and then a release at (2, 2) with sendEvent, so both have been handled when
// it returns. The release passes Qt::NoButton as the buttons still held, because the left button
// has just gone up.
void Click(QWidget* widget)
{
    const QPointF at(2, 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

TEST(AboutPanel, LinksPointAtTheSettingsAddresses)
{
    setenv("VARDAMO_WEB_SITE", "https://web.example.invalid/", 1);
    CAboutPanelDlg panel;
    panel.Create(nullptr);
    // The address has to be read by now, as the variable is gone before the first check. Removing
    // it here also keeps it away from later tests in this process, even when an ASSERT below ends
    // this one.
    unsetenv("VARDAMO_WEB_SITE");
    const std::string web = "https://web.example.invalid";
    struct {
        int id;
        std::string url;
        bool visible;
    } cases[] = {
        {1044, "mailto:" + CAppSettings::SupportEmail(), true},
        {1046, web, true},
        {1045, "mailto:" + CAppSettings::SalesEmail(), false},
        {1043, CAppSettings::SalesWebSite(), false},
        {1007, web + "/help.htm", false},
        {1009, web + "/sendfeedback.htm", false},
    };
    for (const auto& c : cases) {
        CHyperLink* link = panel.GetLink(c.id);
        ASSERT_NE(link, nullptr) << c.id;
        EXPECT_EQ(link->GetURL(), c.url) << c.id;
        EXPECT_EQ(link->toolTip().toStdString(), c.url) << c.id;
        // isHidden() gives the link's own hidden state. isVisible() would also depend on whether
        // the panel is on screen, and this test never calls show().
        EXPECT_EQ(!link->isHidden(), c.visible) << c.id;
    }
    // The web link shows the address it opens; the mail links show the bare addresses.
    EXPECT_EQ(panel.GetLink(1046)->text().toStdString(), web);
    EXPECT_EQ(panel.GetLink(1044)->text().toStdString(), CAppSettings::SupportEmail());
    EXPECT_EQ(panel.GetUpdateButton()->geometry(), QRect(15, 10, 70, 71));
}

TEST(AboutPanel, ClickOpensTheTargetAndMarksItVisited)
{
    // Nothing hands this object to the panel, yet the clicks below end up in its list, so it has
    // to be alive before the first click.
    apptest::CRecordingUrlOpener desktop;
    CAboutPanelDlg panel;
    panel.Create(nullptr);
    CHyperLink* support = panel.GetLink(1044);
    EXPECT_EQ(support->CurrentColor(), QColor(0, 0, 238));

    // The failing click comes first, while the link is still unvisited. After a successful one,
    // the check that failure leaves it unvisited would have nothing to show.
    desktop.succeed = false;
    {
        apptest::CScriptedBoxes boxes;
        Click(support);
        // The user hears of it, in a box over the panel.
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text,
                  "The desktop could not open this link:\n\nmailto:" + CAppSettings::SupportEmail());
        EXPECT_EQ(boxes.shown[0].owner, panel.window());
    }
    EXPECT_FALSE(support->GetVisited()) << "a link that did not open stays unvisited";
    desktop.succeed = true;
    Click(support);
    EXPECT_TRUE(support->GetVisited());
    EXPECT_EQ(support->CurrentColor(), QColor(85, 26, 139));
    // Two equal entries: the refused attempt is recorded as well as the one that succeeded.
    EXPECT_EQ(desktop.opened, (std::vector<std::string>(2, "mailto:" + CAppSettings::SupportEmail())));
}

// PreSubclassWindow is the step that fills whichever of text and target is empty from the other,
// so each link sets just one of them before calling it.
TEST(HyperLink, TextAndTargetFillEachOther)
{
    CHyperLink onlyText;
    onlyText.setText("https://a.invalid/x");
    onlyText.PreSubclassWindow();
    EXPECT_EQ(onlyText.GetURL(), "https://a.invalid/x");

    CHyperLink onlyTarget;
    onlyTarget.SetURL("https://b.invalid/");
    onlyTarget.PreSubclassWindow();
    EXPECT_EQ(onlyTarget.text().toStdString(), "https://b.invalid/");
}

// The starting rectangle covers x = 100 to 299, since QRect::right() is left + width - 1, and its
// centre is (100 + 299) / 2 = 199 in whole pixels. Shrinking to the text must leave the left edge,
// the centre or the right edge there, as the alignment says.
TEST(HyperLink, FitsItselfToItsTextKeepingItsAnchor)
{
    struct {
        Qt::Alignment align;
        int anchor;  // the x that stays: left edge, centre or right edge
    } cases[] = {{Qt::AlignLeft | Qt::AlignVCenter, 0}, {Qt::AlignHCenter | Qt::AlignVCenter, 1},
                 {Qt::AlignRight | Qt::AlignVCenter, 2}};
    for (const auto& c : cases) {
        CHyperLink link;
        link.setText("Short");
        link.setAlignment(c.align);
        link.setGeometry(100, 40, 200, 30);
        link.PreSubclassWindow();
        QRect r = link.geometry();
        // Without this check a link that never shrank would pass, because the starting rectangle
        // meets all three anchor conditions.
        EXPECT_LT(r.width(), 200);
        EXPECT_EQ(r.center().y(), QRect(100, 40, 200, 30).center().y());
        if (c.anchor == 0) {
            EXPECT_EQ(r.left(), 100);
        } else if (c.anchor == 1) {
            // One pixel of slack, because the whole-number centre shifts when the fitted width is
            // odd rather than even.
            EXPECT_NEAR(r.center().x(), 199, 1);
        } else {
            EXPECT_EQ(r.right(), 299);
        }
    }
}

TEST(HyperLink, HoverTurnsItRedAndUnderlinedUntilTheMouseLeaves)
{
    CHyperLink link;
    link.setText("https://c.invalid/");
    link.PreSubclassWindow();
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), QPointF(2, 2), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&link, &move);
    EXPECT_TRUE(link.IsOver());
    EXPECT_EQ(link.CurrentColor(), QColor(255, 0, 0));
    EXPECT_TRUE(link.font().underline());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&link, &leave);
    // The 100 ms poll notices it.
    QElapsedTimer timer;
    timer.start();
    // Running the event loop is what lets the link's timer fire. The 2000 ms limit turns a link
    // that never lets go into a failed check instead of an endless loop.
    while (link.IsOver() && timer.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(link.IsOver());
    EXPECT_FALSE(link.font().underline());
    EXPECT_EQ(link.CurrentColor(), QColor(0, 0, 238));
}

TEST(DesktopOpener, PassesTheTargetAsOneArgumentAndNeverThroughAShell)
{
    apptest::CRecordingStarter starter;
    CDesktopUrlOpener desktop;
    // A shell would split this at the space and the semicolon, expand $(id) and the backticks, and
    // pipe the rest. Arriving as one unchanged argument shows that none of that happened. The
    // recording starter only notes the command.
    const std::string tricky = "https://x.invalid/a b;rm -rf ~ $(id) `id` | cat";
    EXPECT_TRUE(desktop.Open(tricky));
    EXPECT_TRUE(desktop.Open("mailto:support@x.invalid"));
    ASSERT_EQ(starter.started.size(), 2u);
    EXPECT_EQ(starter.started[0].program, "xdg-open");
    EXPECT_EQ(starter.started[0].arguments, (std::vector<std::string>{tricky}));
    EXPECT_EQ(starter.started[1].arguments, (std::vector<std::string>{"mailto:support@x.invalid"}));
}

// Three refusals: a path to a file that isn't there, a target starting with a dash, which a
// command would read as an option, and an empty target. They come before the accepted file, so the
// later count of one start belongs to that file alone.
TEST(DesktopOpener, RefusesMissingFilesAndOptionLikeTargets)
{
    apptest::CRecordingStarter starter;
    CDesktopUrlOpener desktop;
    EXPECT_FALSE(desktop.Open("/nonexistent/folder/help.chm"));
    EXPECT_FALSE(desktop.Open("--help"));
    EXPECT_FALSE(desktop.Open(""));
    EXPECT_TRUE(starter.started.empty());

    const std::string file = testing::TempDir() + "vardamo-help.chm";
    // The stream is a temporary that closes at the end of this statement, so the file exists with
    // its content before Open looks for it.
    std::ofstream(file) << "x";
    EXPECT_TRUE(desktop.Open(file));
    ASSERT_EQ(starter.started.size(), 1u);
    EXPECT_EQ(starter.started[0].arguments, (std::vector<std::string>{file}));
    std::remove(file.c_str());
}

}  // namespace

namespace {

// The test program's update server and web site refuse every connection: the check fails, and says so.
TEST(AboutPanel, UpdateButtonSaysWhenTheCheckFailed)
{
    apptest::CScriptedBoxes boxes;
    CAboutPanelDlg panel;
    panel.Create(nullptr);
    testing::internal::CaptureStderr();
    panel.GetUpdateButton()->click();
    // Compared whole, so any further line on stderr during the click fails the test.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Checking for a new version...\n");
    ASSERT_EQ(boxes.shown.size(), 1u);
    // rfind with position 0 can match only at the start, which makes this a "begins with" test and
    // leaves the rest of the message free.
    EXPECT_EQ(boxes.shown[0].text.rfind("The check for a new version failed", 0), 0u) << boxes.shown[0].text;
    EXPECT_EQ(boxes.shown[0].caption, "");
    EXPECT_EQ(boxes.shown[0].flags, MB_ICONEXCLAMATION);
    EXPECT_EQ(boxes.shown[0].owner, &panel);
}

// A web link of the help page goes to the desktop; when nothing opens it, the user is told over the page.
TEST(HelpViewPage, AWebLinkThatDoesNotOpenIsReported)
{
    apptest::CRecordingUrlOpener desktop;
    desktop.succeed = false;
    apptest::CScriptedBoxes boxes;
    std::unique_ptr<CHelpViewPage> page(CHelpViewPage::CreateObject());
    // Emits the page's own signal in place of a real click on an anchor.
    emit page->anchorClicked(QUrl("https://web.example.invalid/buy.htm"));
    EXPECT_EQ(desktop.opened, std::vector<std::string>{"https://web.example.invalid/buy.htm"});
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "The desktop could not open this link:\n\nhttps://web.example.invalid/buy.htm");
    EXPECT_EQ(boxes.shown[0].owner, page.get());
}

TEST(MessageBoxIds, TextAndCaptionComeFromTheStringTable)
{
    apptest::CScriptedBoxes boxes;
    // One answer is queued, for the first call, the only one whose result is checked.
    boxes.answers = {IDYES};
    EXPECT_EQ(MessageBoxIds(nullptr, 110, 208, MB_YESNO), IDYES);
    MessageBoxIds(nullptr, 111, -1, MB_OK);
    MessageBoxIds(nullptr, 112, 0, MB_OK);
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(boxes.shown[0].text, "Recover accidentally deleted files.");
    EXPECT_EQ(boxes.shown[0].caption, "Case Study");
    EXPECT_EQ(boxes.shown[1].caption, "") << "-1: no caption, the default title";
    EXPECT_EQ(boxes.shown[2].caption, "") << "id 0 has no text: the default title";
}

}  // namespace
