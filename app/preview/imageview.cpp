#include "app/preview/imageview.h"

#include "app/controls/memdc.h"

#include <QPainter>
#include <QScrollBar>

CImageView::CImageView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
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

void CImageView::UpdateScrollSizes()
{
    const QSize area = viewport()->size();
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
    if (m_pSource != nullptr && m_pSource->IsValid())
        m_pSource->BitBlt(painter, -horizontalScrollBar()->value(), -verticalScrollBar()->value(), m_width, m_height,
                          0, 0);
}
