/*
 * Paints a hint line over a tiled picture. A hover message stores only a hint id and asks for a
 * repaint, and the text is looked up from that id when it is drawn.
 */
#include "app/shell/statebarwnd.h"

#include "app/controls/appresources.h"
#include "app/controls/memdc.h"
#include "app/controls/wndmessage.h"
#include "platform/stringtable.h"
#include "resources/stringids.h"

#include <QPainter>

namespace {
constexpr int kTileWidth = 179;
}  // namespace

CStateBarWnd::CStateBarWnd(QWidget* parent) : QWidget(parent), m_tile(LoadBitmapResource(141))
{
    // Qt then skips erasing the background, so the tiles have to cover the full width.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CStateBarWnd::SetFont(const QFont* font)
{
    // Only the pointer is kept: the font must outlive its use here.
    m_pFont = font;
    update();
}

std::string CStateBarWnd::GetText() const
{
    return plat::LoadString(m_hintId == 0xFFFFFFFFu ? kTextDefaultHint : m_hintId);
}

void CStateBarWnd::OnShowHint(uint32_t hintId)
{
    m_hintId = hintId;
    update();
}

void CStateBarWnd::customEvent(QEvent* event)
{
    const CWndMessage* message = CWndMessage::From(event);
    if (message != nullptr && message->Message() == WM_COOLBUTTON_HOVER) {
        // A parameter of -1 narrows to 0xFFFFFFFF, which GetText maps to the default line.
        OnShowHint(static_cast<uint32_t>(message->WParam()));
        return;
    }
    QWidget::customEvent(event);
}

void CStateBarWnd::paintEvent(QPaintEvent*)
{
    CMemDC tile(m_tile, 0, 0);
    if (!tile.IsValid())
        return;
    QPainter painter(this);
    // At a width of 750 the tiles start at 0, 179, 358, 537 and 716, the last one cut off by the
    // edge.
    for (int x = 0; x < width(); x += kTileWidth)
        tile.BitBlt(painter, x, 0, kTileWidth, kHeight, 0, 0);
    painter.save();
    if (m_pFont != nullptr)
        painter.setFont(*m_pFont);
    painter.setPen(Qt::black);
    painter.drawText(rect().adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QString::fromStdString(GetText()));
    painter.restore();
}
