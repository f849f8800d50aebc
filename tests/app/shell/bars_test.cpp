// The top bar's tabs (layout, looks, the index they post) and the status bar's hint line.
#include "apptestsupport.h"

#include "app/controls/coolbutton.h"
#include "app/shell/statebarwnd.h"
#include "app/shell/topbarwnd.h"
#include "app/controls/wndmessage.h"
#include "platform/stringtable.h"

#include <gtest/gtest.h>

#include <QMouseEvent>

#include <vector>

namespace {

// Records the window messages it receives.
class CMessageSink : public QWidget {
public:
    // Filled together with messages, so the same index in both belongs to the same message.
    std::vector<uintptr_t> wParams;
    std::vector<uint32_t> messages;

protected:
    // Qt delivers posted user events here. Those that are not a CWndMessage give null and are left
    // out of the record.
    void customEvent(QEvent* event) override
    {
        if (const CWndMessage* message = CWndMessage::From(event)) {
            messages.push_back(message->Message());
            wParams.push_back(message->WParam());
        }
    }
};

TEST(TopBar, TabsAreCentredAboveTheBottomEdge)
{
    // The three 120 px tabs take 360 px, and half of what remains is the left margin: (800 - 360)
    // / 2 = 220. An odd remainder rounds down, so 1001 gives 320.
    struct {
        int width;
        int firstX;
    } cases[] = {{800, 220}, {750, 195}, {1001, 320}};
    for (const auto& c : cases) {
        // The parent is declared first so that the bar is destroyed before it. In the other order
        // the parent would delete a child that lives on the stack.
        CMessageSink parent;
        CTopBarWnd bar;
        bar.Create(&parent, QRect(0, 0, c.width, CTopBarWnd::kHeight));
        parent.resize(c.width, 600);
        parent.show();
        apptest::PumpEvents();
        for (int i = 0; i < CTopBarWnd::kTabCount; ++i)
            EXPECT_EQ(bar.GetTab(i)->geometry(), QRect(c.firstX + 120 * i, 123 - 32 - 21, 120, 32)) << c.width;
        parent.hide();
    }
}

TEST(TopBar, TabsPostTheirIndexToTheParent)
{
    CMessageSink parent;
    CTopBarWnd bar;
    bar.Create(&parent, QRect(0, 0, 800, CTopBarWnd::kHeight));
    bar.GetTab(2)->click();
    bar.GetTab(0)->click();
    bar.GetTab(0)->click();  // the selected tab again: posted again
    // Nothing may arrive during click() itself; the messages wait for the event loop to run.
    EXPECT_TRUE(parent.messages.empty()) << "posted, not sent";
    apptest::PumpEvents();
    EXPECT_EQ(parent.wParams, (std::vector<uintptr_t>{2, 0, 0}));
    EXPECT_EQ(parent.messages, (std::vector<uint32_t>(3, WM_TOPBAR_SELECT)));
}

// Cell 2 marks the selected tab whether or not the mouse is over it, while the other tabs go from
// cell 0 to cell 1 on hover. The text colour follows the selection even when the tab is disabled.
TEST(TopBar, SelectedTabHasTheSelectedLookInEveryState)
{
    CTopBarWnd bar;
    bar.Create(nullptr, QRect(0, 0, 800, CTopBarWnd::kHeight));
    EXPECT_EQ(bar.GetTab(0)->text().toStdString(), "Home");
    EXPECT_EQ(bar.GetTab(1)->text().toStdString(), "Recover");
    EXPECT_EQ(bar.GetTab(2)->text().toStdString(), "Case Study");
    bar.SelectTab(1);
    // Listed in tab order. The third id does not follow on from the second, so it cannot be worked
    // out from the tab index.
    const uint32_t hints[] = {105, 106, 208};
    for (int t = 0; t < 3; ++t) {
        const bool selected = t == 1;
        CCoolButton* tab = bar.GetTab(t);
        EXPECT_EQ(tab->GetStateCell(CCoolButton::kNormal), selected ? 2u : 0u);
        EXPECT_EQ(tab->GetStateCell(CCoolButton::kHover), selected ? 2u : 1u);
        EXPECT_EQ(tab->GetStateTextColor(CCoolButton::kNormal), selected ? QColor(Qt::white) : QColor(Qt::black));
        EXPECT_EQ(tab->GetStateTextColor(CCoolButton::kDisabled), selected ? QColor(Qt::white) : QColor(Qt::black));
        EXPECT_EQ(tab->GetNotifyId(), hints[t]);
    }
    // Without a main frame no module caption is drawn.
    EXPECT_TRUE(bar.GetCaption().isEmpty());
}

TEST(StateBar, ShowsTheHintOfThePostedIdOrTheDefaultLine)
{
    CStateBarWnd bar;
    bar.resize(800, CStateBarWnd::kHeight);
    EXPECT_EQ(bar.GetText(), plat::LoadString(221));
    // Without this check, a string that failed to load on both sides would let the comparison
    // above pass on two empty texts.
    EXPECT_FALSE(bar.GetText().empty());
    // Kept as the reference picture: a hint must change it, and taking the hint away must bring it
    // back exactly.
    const QImage defaultLine = apptest::Grab(bar);

    PostWndMessage(&bar, WM_COOLBUTTON_HOVER, 110, 110);
    apptest::PumpEvents();
    EXPECT_EQ(bar.GetHintId(), 110u);
    EXPECT_EQ(bar.GetText(), "Recover accidentally deleted files.");
    const QImage hint = apptest::Grab(bar);
    EXPECT_NE(hint, defaultLine);
    // The text starts 20 px in: the first 20 columns are the tile alone.
    EXPECT_EQ(hint.copy(0, 0, 20, CStateBarWnd::kHeight), defaultLine.copy(0, 0, 20, CStateBarWnd::kHeight));

    // This pair of values stands for no hint and restores the default line.
    PostWndMessage(&bar, WM_COOLBUTTON_HOVER, 0xFFFFFFFFu, -1);
    apptest::PumpEvents();
    EXPECT_EQ(bar.GetText(), plat::LoadString(221));
    EXPECT_EQ(apptest::Grab(bar), defaultLine);
}

// Compares pixels one tile apart in steps of 7. The last x is 420, whose partner 599 is the final
// column of the 600 px bar, so the tile cut off at the right edge is covered too.
TEST(StateBar, TileRepeatsAcrossTheBar)
{
    CStateBarWnd bar;
    bar.resize(600, CStateBarWnd::kHeight);
    PostWndMessage(&bar, WM_COOLBUTTON_HOVER, 0xFFFFFFFFu, -1);
    QImage image = apptest::Grab(bar);
    // Row 0 holds no text: it repeats every 179 px.
    for (int x = 0; x + 179 < 600; x += 7)
        EXPECT_EQ(apptest::Pixel(image, x, 0), apptest::Pixel(image, x + 179, 0)) << x;
}

}  // namespace
