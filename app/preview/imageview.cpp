/*
 * Shows a borrowed picture either at its own size behind scroll bars or shrunk to the viewport.
 * GetPictureRect turns mode, scroll position and viewport size into one rectangle, and paintEvent
 * draws by it. The scroll ranges depend on the same values, so a new canvas, a change of mode and
 * a resize each recompute them.
 */
#include "app/preview/imageview.h"

#include "app/controls/memdc.h"

#include <QPainter>
#include <QScrollBar>

CImageView::CImageView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // paintEvent fills the whole viewport itself.
    viewport()->setAutoFillBackground(false);
}

void CImageView::SetCanvas(const CMemDC* source, int width, int height)
{
    m_pSource = source;
    m_width = source != nullptr ? width : 0;
    m_height = source != nullptr ? height : 0;
    UpdateScrollSizes();
    viewport()->update();
}

void CImageView::SetFitToWindow(bool fit)
{
    m_bFit = fit;
    const Qt::ScrollBarPolicy policy = fit ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    setHorizontalScrollBarPolicy(policy);
    setVerticalScrollBarPolicy(policy);
    UpdateScrollSizes();
    viewport()->update();
}

QRect CImageView::GetPictureRect() const
{
    if (m_pSource == nullptr || m_width <= 0 || m_height <= 0)
        return QRect();
    // Scrolling right by 30 puts the picture's left edge at -30.
    if (!m_bFit)
        return QRect(-horizontalScrollBar()->value(), -verticalScrollBar()->value(), m_width, m_height);
    const QSize area = viewport()->size();
    QSize shown(m_width, m_height);
    // A picture of 800x600 in a 400x400 viewport becomes 400x300 at (0, 50). The minimum of 1x1
    // keeps a very thin picture from vanishing.
    if (shown.width() > area.width() || shown.height() > area.height())
        shown = shown.scaled(area.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    return QRect(QPoint((area.width() - shown.width()) / 2, (area.height() - shown.height()) / 2), shown);
}

void CImageView::UpdateScrollSizes()
{
    QSize area = viewport()->size();
    // Fitted, the area counts as at least the picture's size, so both ranges become 0. At 1:1, a
    // width of 1000 in a viewport of 600 scrolls from 0 to 400.
    if (m_bFit)
        area = area.expandedTo(QSize(m_width, m_height));
    horizontalScrollBar()->setRange(0, std::max(0, m_width - area.width()));
    horizontalScrollBar()->setPageStep(area.width());
    verticalScrollBar()->setRange(0, std::max(0, m_height - area.height()));
    verticalScrollBar()->setPageStep(area.height());
}

void CImageView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollSizes();
}

void CImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), BackgroundColor());
    if (m_pSource == nullptr || !m_pSource->IsValid())
        return;
    const QRect shown = GetPictureRect();
    // An unscaled picture is copied pixel for pixel, without the cost or blur of stretching.
    if (shown.size() == QSize(m_width, m_height))
        m_pSource->BitBlt(painter, shown.x(), shown.y(), m_width, m_height, 0, 0);
    else
        m_pSource->StretchBlt(painter, shown, QRect(0, 0, m_width, m_height), true);
}
