// Skinned buttons: the cell of each state, drawn 1:1 or composed from the skin's borders, and the hover hints.
#include "apptestsupport.h"

#include "app/controls/coolbutton.h"
#include "app/controls/coolbuttonbackground.h"
#include "app/controls/darkbutton.h"
#include "app/controls/defaultbutton.h"
#include "app/controls/wndmessage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include <vector>

namespace {

// A skin of four 10 x 8 cells with a 3 x 2 border, in which every pixel has its own colour.
constexpr int kCw = 10;
constexpr int kCh = 8;
constexpr int kBw = 3;
constexpr int kBh = 2;

// Red tells the cell, green the column and blue the row, so one pixel shows where it was copied
// from. The largest values are 220 (cell 3), 180 (column 9) and 175 (row 7); larger cells or more
// of them must keep each channel below 256.
QColor SkinColor(int cell, int x, int y)
{
    return QColor(40 + cell * 60, x * 20, y * 25);
}

QImage SyntheticSkin()
{
    QImage skin(4 * kCw, kCh, QImage::Format_RGB32);
    for (int cell = 0; cell < 4; ++cell) {
        for (int y = 0; y < kCh; ++y) {
            for (int x = 0; x < kCw; ++x)
                skin.setPixelColor(cell * kCw + x, y, SkinColor(cell, x, y));
        }
    }
    return skin;
}

// The skin is declared before the button because the button is given its address: members are
// built in this order and destroyed in reverse, so the skin outlives the button. The button starts
// at exactly the size of one cell.
class SkinnedButton : public ::testing::Test {
protected:
    SkinnedButton() : button(&skin, nullptr)
    {
        skin.SetSkinImage(SyntheticSkin(), kCw, kCh, kBw, kBh);
        button.resize(kCw, kCh);
    }
    CCoolButtonBackground skin;
    CCoolButton button;
};

TEST_F(SkinnedButton, CellSizedButtonIsTheCellOneToOne)
{
    QImage image = apptest::Grab(button);
    ASSERT_EQ(image.size(), QSize(kCw, kCh));
    for (int y = 0; y < kCh; ++y) {
        for (int x = 0; x < kCw; ++x)
            ASSERT_EQ(apptest::Pixel(image, x, y), SkinColor(0, x, y)) << x << "," << y;
    }
}

TEST_F(SkinnedButton, OnePixelWiderIsComposedFromBordersAndCentre)
{
    button.resize(kCw + 1, kCh);
    QImage image = apptest::Grab(button);
    // At 11 pixels wide, the borders take columns 0-2 and 8-10, which leaves five columns for a
    // middle that has only four in the cell.
    const int w = kCw + 1;
    const int h = kCh;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool left = x < kBw;
            const bool right = x >= w - kBw;
            const bool top = y < kBh;
            const bool bottom = y >= h - kBh;
            // The source column and row in the cell: corners copied, edges tiled every (cell - 2 x border).
            int sx = left ? x : right ? x - (w - kCw) : kBw + (x - kBw) % (kCw - 2 * kBw);
            // The height is still that of the cell, so sy comes out equal to y in each of the
            // three branches.
            int sy = top ? y : bottom ? y - (h - kCh) : kBh + (y - kBh) % (kCh - 2 * kBh);
            QColor pixel = apptest::Pixel(image, x, y);
            if (left || right || top || bottom) {
                EXPECT_EQ(pixel, SkinColor(0, sx, sy)) << x << "," << y;
            } else {
                // The stretched centre shows centre pixels of the cell only.
                EXPECT_EQ(pixel.red(), SkinColor(0, 0, 0).red());
                // Ranges are checked because the exact colours depend on how the centre is scaled.
                // Green must lie in 60-139 and blue in 50-149, which shuts out the colours of the
                // border columns and rows.
                EXPECT_GE(pixel.green(), kBw * 20);
                EXPECT_LT(pixel.green(), (kCw - kBw) * 20);
                EXPECT_GE(pixel.blue(), kBh * 25);
                EXPECT_LT(pixel.blue(), (kCh - kBh) * 25);
            }
        }
    }
}

TEST_F(SkinnedButton, LargeButtonKeepsTheCornersAndRepeatsTheEdges)
{
    // The middle is 19 columns by 13 rows. Neither is a multiple of the four-pixel tile, so the
    // last repeat on each edge is cut short.
    button.resize(25, 17);
    QImage image = apptest::Grab(button);
    EXPECT_EQ(apptest::Pixel(image, 0, 0), SkinColor(0, 0, 0));
    EXPECT_EQ(apptest::Pixel(image, 24, 0), SkinColor(0, kCw - 1, 0));
    EXPECT_EQ(apptest::Pixel(image, 0, 16), SkinColor(0, 0, kCh - 1));
    EXPECT_EQ(apptest::Pixel(image, 24, 16), SkinColor(0, kCw - 1, kCh - 1));
    // Top edge: the cell's columns 3-6 again and again from x = 3.
    for (int x = kBw; x < 25 - kBw; ++x)
        EXPECT_EQ(apptest::Pixel(image, x, 1), SkinColor(0, kBw + (x - kBw) % 4, 1)) << x;
    // Right edge: the cell's rows 2-5 again and again from y = 2.
    for (int y = kBh; y < 17 - kBh; ++y)
        EXPECT_EQ(apptest::Pixel(image, 23, y), SkinColor(0, 8, kBh + (y - kBh) % 4)) << y;
}

TEST_F(SkinnedButton, EachStateDrawsItsCell)
{
    // Each call grabs the button afresh, so it sees the state at that moment. The corner is copied
    // unscaled, and its red value alone names the cell: 40, 100, 160 or 220.
    auto corner = [this] { return apptest::Pixel(apptest::Grab(button), 0, 0); };
    EXPECT_EQ(corner(), SkinColor(0, 0, 0));
    button.setDown(true);
    EXPECT_EQ(corner(), SkinColor(2, 0, 0));
    button.setDown(false);
    button.setEnabled(false);
    EXPECT_EQ(corner(), SkinColor(3, 0, 0));
    // The button must be enabled again before the move, since Qt widgets don't handle mouse events
    // while disabled.
    button.setEnabled(true);
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), QPointF(2, 2), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &move);
    EXPECT_EQ(button.CurrentState(), CCoolButton::kHover);
    EXPECT_EQ(corner(), SkinColor(1, 0, 0));
    // Hover wins over pressed.
    button.setDown(true);
    EXPECT_EQ(corner(), SkinColor(1, 0, 0));
    button.setDown(false);
    // A remapped state draws the other cell (a selected tab stays selected when hovered).
    button.SetStateCell(CCoolButton::kHover, 2);
    // The button is still hovered from the move above, so the remapping shows at once: red goes
    // from 100 to 160.
    EXPECT_EQ(corner(), SkinColor(2, 0, 0));
}

TEST(CoolButton, WithoutASkinItDrawsNothing)
{
    QWidget parent;
    parent.resize(40, 30);
    parent.setAutoFillBackground(true);
    QPalette pal = parent.palette();
    pal.setColor(QPalette::Window, QColor(255, 0, 0));
    parent.setPalette(pal);
    CCoolButton button(&parent);
    button.setText("X");
    button.setGeometry(5, 5, 20, 20);
    QImage image = apptest::Grab(parent);
    // The point is the middle of the button, which covers 5 to 24 both ways, so a background or a
    // centred text drawn there could hide the parent's red.
    EXPECT_EQ(apptest::Pixel(image, 15, 15), QColor(255, 0, 0));
}

// Moves the mouse over the button at the point (outside when the point is outside the button).
void MoveTo(QWidget& button, QPoint point)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(point), QPointF(point), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&button, &move);
}

// Collects the hover hints sent to it, in order of arrival. Other custom events are passed over,
// including those for which From returns null.
class CHintSink : public QObject {
public:
    std::vector<intptr_t> hints;

protected:
    void customEvent(QEvent* event) override
    {
        const CWndMessage* message = CWndMessage::From(event);
        if (message != nullptr && message->Message() == WM_COOLBUTTON_HOVER) {
            // Both parameters must carry the same hint. They are compared as 32 bits, so a
            // difference in sign extension doesn't count.
            EXPECT_EQ(static_cast<uint32_t>(message->WParam()), static_cast<uint32_t>(message->LParam()));
            // The cast through int32_t turns the pattern 0xFFFFFFFF into -1 even where intptr_t
            // has 64 bits, which is the value the tests expect on leaving.
            hints.push_back(static_cast<int32_t>(message->WParam()));
        }
    }
};

TEST(CoolButton, HoverHintsArePostedOnlyWithAHintAndAWindow)
{
    struct {
        uint32_t hint;
        bool window;
        std::vector<intptr_t> expected;
    } cases[] = {
        {110, true, {110, -1, 110}},
        {CCoolButton::kNone, true, {}},
        {110, false, {}},
    };
    for (const auto& c : cases) {
        // Declared before the button, so that the window being notified is destroyed after it.
        CHintSink sink;
        CCoolButton button(nullptr);
        button.resize(50, 20);
        button.SetNotifyId(c.hint);
        if (c.window)
            button.SetNotifyWnd(&sink);
        button.SetSounds(true, false);
        // The list of played sounds outlives each pass of the loop, so without this the second
        // case would also count the sounds of the first.
        apptest::Sounds().played.clear();
        MoveTo(button, QPoint(5, 5));
        MoveTo(button, QPoint(6, 5));  // still inside: nothing new
        // The button is 50 wide, so x = 60 is outside: a plain move ends the hover here, without a
        // Leave event.
        MoveTo(button, QPoint(60, 5));
        MoveTo(button, QPoint(5, 5));
        // The hints are posted, not sent, so the sink is empty until the event loop has run.
        apptest::PumpEvents();
        EXPECT_EQ(sink.hints, c.expected) << c.hint << " " << c.window;
        // Entering twice plays the hover sound twice, hint or not.
        EXPECT_EQ(apptest::Sounds().played, (std::vector<uint32_t>{144, 144}));
    }
}

TEST(CoolButton, LeavingOrLosingTheFocusRestoresTheDefaultLine)
{
    CHintSink sink;
    CCoolButton button(nullptr);
    button.resize(50, 20);
    button.SetNotifyId(111);
    button.SetNotifyWnd(&sink);
    MoveTo(button, QPoint(5, 5));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.IsHovered());
    // The button must be hovered again first, or losing the focus would have no hover to end and
    // the second -1 could not be expected.
    MoveTo(button, QPoint(5, 5));
    QFocusEvent focusOut(QEvent::FocusOut);
    QApplication::sendEvent(&button, &focusOut);
    EXPECT_FALSE(button.IsHovered());
    apptest::PumpEvents();
    EXPECT_EQ(sink.hints, (std::vector<intptr_t>{111, -1, 111, -1}));
}

TEST(CoolButton, DoubleClickIsTwoClicks)
{
    CCoolButton button(nullptr);
    button.resize(50, 20);
    button.SetSounds(false, true);
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
    apptest::Sounds().played.clear();
    const QPointF at(5, 5);
    // Qt reports the second press of a double click as MouseButtonDblClick, not as another press.
    // The button has to treat it as a press, or the second release would not complete a click.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, at, Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&button, &event);
    }
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(apptest::Sounds().played, (std::vector<uint32_t>{145, 145}));
}

TEST(CoolButton, SharedSkinsAreLoadedOnceAndStay)
{
    {
        CDarkButton first;
        CDarkButton second;
        EXPECT_EQ(first.GetBackground(), second.GetBackground());
        EXPECT_EQ(first.GetBackground(), CDarkButton::SharedSkin());
        EXPECT_EQ(first.GetStateTextColor(CCoolButton::kNormal), QColor(Qt::white));
        CDefaultButton light;
        EXPECT_EQ(light.GetBackground(), CDefaultButton::SharedSkin());
        EXPECT_EQ(light.GetStateTextColor(CCoolButton::kHover), QColor(Qt::white));
        EXPECT_EQ(light.GetStateTextColor(CCoolButton::kNormal), QColor(Qt::black));
    }
    EXPECT_EQ(CDarkButton::SharedSkin()->GetBitmap().size(), QSize(112, 28));
    EXPECT_EQ(CDarkButton::SharedSkin()->GetCellSize(), QSize(28, 28));
    EXPECT_EQ(CDarkButton::SharedSkin()->GetBorderSize(), QSize(5, 7));
    EXPECT_EQ(CDefaultButton::SharedSkin()->GetBitmap().size(), QSize(88, 22));
}

}  // namespace
