/*
 * Draws a clickable header strip above the embedded previewer and tracks hover and press to give
 * it a button's look. Releasing the left button on the strip flips the collapsed state, which
 * repaints the strip and posts a message to the parent. The panel does not change its own height;
 * when it is resized from outside, resizeEvent fits the previewer into what is left.
 */
#include "app/preview/previewerpanel.h"

#include "app/controls/wndmessage.h"

#include <QMouseEvent>
#include <QPainter>

CPreviewerPanel::CPreviewerPanel(QWidget* parent) : QWidget(parent), m_previewer(this)
{
    m_headerFont = QFont("Arial");
    m_headerFont.setPixelSize(10);
    m_headerFont.setWeight(QFont::Normal);
    m_headerFont.setStyleHint(QFont::SansSerif);
    // Without tracking, move events come only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    // One row stays free below the header: the previewer starts at y = 17. The 1x1 size is a
    // placeholder until the first resize.
    m_previewer.setGeometry(0, kHeaderHeight + 1, 1, 1);
}

void CPreviewerPanel::SetCollapsed(bool collapsed)
{
    m_bCollapsed = collapsed;
    repaint(0, 0, width(), kHeaderHeight);
    // Posted even when the state stays the same, with 1 for collapsed and 0 for open.
    PostWndMessage(parent(), WM_PREVIEWER_STATE, m_bCollapsed ? 1 : 0, 0);
}

void CPreviewerPanel::Collapse()
{
    SetCollapsed(true);
}

void CPreviewerPanel::Expand()
{
    SetCollapsed(false);
}

bool CPreviewerPanel::InHeader(const QPoint& point) const
{
    // The lower and right edges are exclusive: rows 0 to 15 belong to the header.
    return point.x() >= 0 && point.x() < width() && point.y() >= 0 && point.y() < kHeaderHeight;
}

void CPreviewerPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A height of 100 leaves 83 rows for the previewer; at the bare header height of 16 the result
    // would be -1 and becomes 0.
    m_previewer.setGeometry(0, kHeaderHeight + 1, width(), std::max(0, height() - kHeaderHeight - 1));
}

void CPreviewerPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect header(0, 0, width(), kHeaderHeight);
    painter.fillRect(header, m_bHover ? QColor(0, 0, 255) : QColor(68, 114, 173));
    painter.setPen(Qt::white);
    painter.setFont(m_headerFont);
    painter.drawText(header, Qt::AlignCenter | Qt::TextSingleLine,
                     m_bCollapsed ? "Click here to open 'Quick Previewer'" : "Click here to close 'Quick Previewer'");
    if (m_bHover) {
        // Raised while hovered, sunken while pressed.
        const QColor light = m_bPressed ? Qt::black : Qt::white;
        const QColor dark = m_bPressed ? Qt::white : Qt::black;
        painter.setPen(light);
        painter.drawLine(header.topLeft(), header.topRight());
        painter.drawLine(header.topLeft(), header.bottomLeft());
        painter.setPen(dark);
        painter.drawLine(header.bottomLeft(), header.bottomRight());
        painter.drawLine(header.topRight(), header.bottomRight());
    }
}

void CPreviewerPanel::mouseMoveEvent(QMouseEvent* event)
{
    const bool inside = InHeader(event->position().toPoint());
    // Repaints only when the pointer crosses the header's edge, not on each move.
    if (inside != m_bHover) {
        m_bHover = inside;
        repaint(0, 0, width(), kHeaderHeight);
    }
    QWidget::mouseMoveEvent(event);
}

void CPreviewerPanel::leaveEvent(QEvent* event)
{
    // Once the pointer has left the widget no move event would clear the highlight.
    if (m_bHover) {
        m_bHover = false;
        repaint(0, 0, width(), kHeaderHeight);
    }
    QWidget::leaveEvent(event);
}

void CPreviewerPanel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_bPressed = InHeader(event->position().toPoint());
        repaint(0, 0, width(), kHeaderHeight);
    }
    QWidget::mousePressEvent(event);
}

void CPreviewerPanel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_bPressed = false;
        // Dragging off the header before letting go cancels the click. That branch repaints by
        // itself to drop the pressed look, which SetCollapsed otherwise does.
        if (InHeader(event->position().toPoint()))
            SetCollapsed(!m_bCollapsed);
        else
            repaint(0, 0, width(), kHeaderHeight);
    }
    QWidget::mouseReleaseEvent(event);
}

void CPreviewerPanel::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second click of a double click is a click of its own: it toggles the panel again.
    mousePressEvent(event);
}
