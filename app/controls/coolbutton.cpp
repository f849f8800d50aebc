/*
 * Turns mouse, focus and button state into one of four looks and paints it from a skin bitmap. The
 * event handlers keep m_bHover up to date, post hints, play sounds and ask for a repaint;
 * paintEvent then takes the state from CurrentState and uses it as the index of both the cell and
 * the text colour. The skin is held by plain pointer and can serve many buttons, so it must
 * outlive them. SetBackground resets cells, colours, cursor, sounds and hints, so those are set
 * after it.
 */
#include "app/controls/coolbutton.h"

#include "app/controls/appresources.h"
#include "app/controls/coolbuttonbackground.h"
#include "app/controls/memdc.h"
#include "app/controls/soundplayer.h"
#include "app/controls/wndmessage.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace {
// More cells than any skin holds: such a cell is not drawn.
constexpr uint32_t kMaxCell = 64;

// Built on first use. The QPointer becomes null by itself when the target is destroyed, so
// GetHintTarget never returns a dead object.
QPointer<QObject>& HintTarget()
{
    static QPointer<QObject> target;
    return target;
}
}  // namespace

QObject* GetHintTarget()
{
    return HintTarget();
}

void SetHintTarget(QObject* target)
{
    HintTarget() = target;
}

CCoolButton::CCoolButton(QWidget* parent) : QPushButton(parent)
{
    // Without tracking, move events come only while a mouse button is held, and hover would not
    // start on a plain move.
    setMouseTracking(true);
    SetBackground(nullptr);
}

CCoolButton::CCoolButton(CCoolButtonBackground* skin, QWidget* parent) : QPushButton(parent)
{
    setMouseTracking(true);
    SetBackground(skin);
}

void CCoolButton::SetBackground(CCoolButtonBackground* skin)
{
    m_pSkin = skin;
    m_bHideFocus = false;
    SetCursorId(kNone);
    m_hintId = kNone;
    m_bHoverSound = false;
    m_bClickSound = false;
    m_hintWindow = nullptr;
    m_cells = {0, 1, 2, 3};
    m_textColors = {QColor(Qt::black), QColor(Qt::black), QColor(Qt::black), QColor(128, 128, 128)};
    update();
}

void CCoolButton::UseSharedSkin(CCoolButtonBackground* skin, uint32_t bitmapId, QSize cell, QSize border,
                                const std::array<QColor, 4>& textColors)
{
    // A failed load leaves the bitmap null, so the next button to use the skin tries again.
    if (skin->GetBitmap().isNull())
        skin->SetSkin(bitmapId, cell.width(), cell.height(), border.width(), border.height());
    SetBackground(skin);
    // Must follow SetBackground, which has just put the default colours back.
    m_textColors = textColors;
}

void CCoolButton::SetStateCell(int state, uint32_t cell)
{
    if (state >= 0 && state < 4)
        m_cells[static_cast<size_t>(state)] = cell;
}

uint32_t CCoolButton::GetStateCell(int state) const
{
    // A state outside 0 to 3 gives 0, which is also the normal state's initial cell.
    return state >= 0 && state < 4 ? m_cells[static_cast<size_t>(state)] : 0;
}

void CCoolButton::SetStateTextColor(int state, QColor color)
{
    if (state >= 0 && state < 4)
        m_textColors[static_cast<size_t>(state)] = color;
}

QColor CCoolButton::GetStateTextColor(int state) const
{
    return state >= 0 && state < 4 ? m_textColors[static_cast<size_t>(state)] : QColor();
}

void CCoolButton::SetCursorId(uint32_t id)
{
    m_cursorId = id;
    if (id == kNone)
        unsetCursor();
    else
        setCursor(LoadCursorResource(id));
}

void CCoolButton::SetSounds(bool hover, bool click)
{
    m_bHoverSound = hover;
    m_bClickSound = click;
}

CCoolButton::State CCoolButton::CurrentState() const
{
    // The order of the tests decides. Holding the left button suspends hover, so a press shows as
    // kPressed through isDown(); once the button is up, hover comes first again.
    if (m_bHover && !(QGuiApplication::mouseButtons() & Qt::LeftButton))
        return kHover;
    if (isDown())
        return kPressed;
    if (!isEnabled())
        return kDisabled;
    return kNormal;
}

void CCoolButton::DrawSkin(QPainter& painter, uint32_t cell)
{
    if (m_pSkin == nullptr || cell >= kMaxCell)
        return;
    const int cw = m_pSkin->GetCellSize().width();
    const int ch = m_pSkin->GetCellSize().height();
    const int bw = m_pSkin->GetBorderSize().width();
    const int bh = m_pSkin->GetBorderSize().height();
    // Cells lie side by side: cell 2 of a 28-wide skin starts at x = 56, and the offset of -56
    // lets the calls below count from the cell's own left edge.
    CMemDC source(m_pSkin->GetBitmap(), -static_cast<int>(cell) * cw, 0);
    if (!source.IsValid() || cw <= 0 || ch <= 0)
        return;
    const int w = width();
    const int h = height();
    if (w == cw && h == ch) {
        source.BitBlt(painter, 0, 0, cw, ch, 0, 0);
        return;
    }
    // Composed off screen and copied in one block, so the button never shows a half-drawn look.
    QImage canvas(w, h, QImage::Format_RGB32);
    if (canvas.isNull())
        return;
    canvas.fill(Qt::black);
    {
        QPainter target(&canvas);
        // The centre goes over the whole button first and the edges are drawn on top. A 28 x 28
        // cell with a 5 x 7 border has an 18 x 14 centre, starting at (5, 7).
        source.StretchBlt(target, QRect(0, 0, w, h), QRect(bw, bh, cw - 2 * bw, ch - 2 * bh));
        const int stepX = cw - 2 * bw;
        const int stepY = ch - 2 * bh;
        // A step of zero or less would keep the loop from ending.
        if (stepX > 0 && bh > 0) {
            // Edges are tiled, not stretched: with bw 5, stepX 18 and w 60 the tiles start at 5,
            // 23, 41 and 59, the last one running past the right edge.
            for (int x = bw; x < w; x += stepX) {
                source.BitBlt(target, x, 0, stepX, bh, bw, 0);
                source.BitBlt(target, x, h - bh, stepX, bh, bw, ch - bh);
            }
        }
        if (stepY > 0 && bw > 0) {
            for (int y = bh; y < h; y += stepY) {
                source.BitBlt(target, 0, y, bw, stepY, 0, bh);
                source.BitBlt(target, w - bw, y, bw, stepY, cw - bw, bh);
            }
        }
        // The corners last: they cover the overrun of the last tiles.
        source.BitBlt(target, 0, 0, bw, bh, 0, 0);
        source.BitBlt(target, w - bw, 0, bw, bh, cw - bw, 0);
        source.BitBlt(target, 0, h - bh, bw, bh, 0, ch - bh);
        source.BitBlt(target, w - bw, h - bh, bw, bh, cw - bw, ch - bh);
    }
    painter.drawImage(QPoint(0, 0), canvas);
}

void CCoolButton::paintEvent(QPaintEvent*)
{
    if (m_pSkin == nullptr)
        return;
    QPainter painter(this);
    const State state = CurrentState();
    DrawSkin(painter, m_cells[state]);
    painter.setPen(m_textColors[state]);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, text());
    if (!m_bHideFocus && hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        QSize border = m_pSkin->GetBorderSize();
        // Inset by the borders: a 28 x 28 button with a 5 x 7 border gets an 18 x 14 focus frame.
        option.rect = rect().adjusted(border.width(), border.height(), -border.width(), -border.height());
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void CCoolButton::PostHint(uint32_t id)
{
    // A button without a hint id stays silent on leaving too, so it does not clear a hint posted
    // by another button.
    if (m_hintWindow == nullptr || m_hintId == kNone)
        return;
    PostWndMessage(m_hintWindow, WM_COOLBUTTON_HOVER, id, static_cast<int32_t>(id));
}

void CCoolButton::Leave()
{
    PostHint(kNone);
    m_bHover = false;
    update();
}

void CCoolButton::mouseMoveEvent(QMouseEvent* event)
{
    // While a button is held down Qt keeps sending it moves from outside its area, so the position
    // itself has to be checked.
    const bool inside = rect().contains(event->position().toPoint());
    if (m_bHover && !inside) {
        Leave();
    } else if (!m_bHover && inside) {
        PostHint(m_hintId);
        if (m_bHoverSound)
            SoundPlayer().Play(kHoverSound);
        m_bHover = true;
        update();
    }
    QPushButton::mouseMoveEvent(event);
}

void CCoolButton::leaveEvent(QEvent* event)
{
    // A move outside may already have called Leave; the test keeps the hint from being cleared
    // twice.
    if (m_bHover)
        Leave();
    QPushButton::leaveEvent(event);
}

void CCoolButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_bClickSound)
        SoundPlayer().Play(kClickSound);
    QPushButton::mousePressEvent(event);
}

void CCoolButton::mouseReleaseEvent(QMouseEvent* event)
{
    QPushButton::mouseReleaseEvent(event);
    // CurrentState reports no hover while the left button is down, so the hovered look returns
    // only with a repaint after the release.
    update();
}

void CCoolButton::focusOutEvent(QFocusEvent* event)
{
    QPushButton::focusOutEvent(event);
    // Losing the focus clears the hint even when the mouse is not over the button. Hover ends as
    // well, and the next move inside starts it anew.
    PostHint(kNone);
    if (m_bHover) {
        m_bHover = false;
        update();
    }
}
