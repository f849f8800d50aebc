/*
 * Paints the whole header itself: the strip, then each visible column in visual order with its
 * picture, shortened text and frame, then the free space right of the last column. Texts,
 * alignments and pictures are read from the model on every paint. The mouse handlers call the base
 * class first, which keeps its own click and resize handling, and then record the pressed column
 * in m_pressed and repaint the viewport.
 */
#include "app/controls/coolheaderctrl.h"

#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace {

const QColor kShadow(128, 128, 128);

// A one-pixel frame: the first colour on the top and left edges, the second on the bottom and right edges.
void Draw3dRect(QPainter& painter, const QRect& rect, const QColor& topLeft, const QColor& bottomRight)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    painter.setPen(topLeft);
    painter.drawLine(rect.left(), rect.top(), rect.right(), rect.top());
    painter.drawLine(rect.left(), rect.top(), rect.left(), rect.bottom());
    painter.setPen(bottomRight);
    painter.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    painter.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
}

// Takes a pixmap, an image or an icon. An icon is drawn at its first listed size; one that lists
// no sizes counts as no picture.
QPixmap ItemBitmap(const QVariant& value)
{
    if (value.canConvert<QPixmap>())
        return value.value<QPixmap>();
    if (value.canConvert<QImage>())
        return QPixmap::fromImage(value.value<QImage>());
    if (value.canConvert<QIcon>()) {
        QIcon icon = value.value<QIcon>();
        QList<QSize> sizes = icon.availableSizes();
        return sizes.isEmpty() ? QPixmap() : icon.pixmap(sizes.first());
    }
    return QPixmap();
}

}  // namespace

CCoolHeaderCtrl::CCoolHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
}

void CCoolHeaderCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const QRect client = viewport()->rect();
    painter.fillRect(client, StripColor());
    // Grown by one pixel to the left, top and right, the frame has those edges outside the
    // viewport, so only its grey bottom line shows.
    Draw3dRect(painter, client.adjusted(-1, -1, 1, 0), Qt::white, kShadow);
    if (model() == nullptr)
        return;
    QFont font = parentWidget() != nullptr ? parentWidget()->font() : this->font();
    painter.setFont(font);
    QFontMetrics metrics(font);
    int lastRight = -1;
    for (int visual = 0; visual < count(); ++visual) {
        int logical = logicalIndex(visual);
        if (logical < 0 || isSectionHidden(logical))
            continue;
        QRect item(sectionViewportPosition(logical), 0, sectionSize(logical), client.height());
        // The first free pixel: a column at 0 that is 100 wide has right() 99, which gives 100.
        lastRight = item.right() + 1;
        QString text = model()->headerData(logical, orientation(), Qt::DisplayRole).toString().left(256);
        // A model that gives no alignment yields 0, which ends as left-aligned.
        int align = model()->headerData(logical, orientation(), Qt::TextAlignmentRole).toInt();
        Qt::Alignment horizontal = (align & Qt::AlignHCenter) ? Qt::AlignHCenter
                                   : (align & Qt::AlignRight) ? Qt::AlignRight
                                                              : Qt::AlignLeft;
        QRect textRect = item.adjusted(5, 0, -5, 0);
        QPixmap bitmap = ItemBitmap(model()->headerData(logical, orientation(), Qt::DecorationRole));
        if (!bitmap.isNull()) {
            painter.drawPixmap(textRect.left(), item.top() + 1, bitmap);
            // A picture 16 pixels wide moves the start of the text from 5 to 23 pixels into the
            // column.
            textRect.setLeft(textRect.left() + bitmap.width() + 2);
        }
        painter.setPen(Qt::black);
        painter.drawText(textRect, static_cast<int>(horizontal | Qt::AlignVCenter | Qt::TextSingleLine),
                         metrics.elidedText(text, Qt::ElideRight, textRect.width()));
        // Swapping the two colours makes the pressed column look sunken.
        if (logical == m_pressed)
            Draw3dRect(painter, item, kShadow, Qt::white);
        else
            Draw3dRect(painter, item, Qt::white, kShadow);
    }
    // lastRight is still -1 when no column was drawn, and then there is no frame here; nor is
    // there one when the columns reach the right edge.
    if (lastRight >= 0 && lastRight < client.right() + 1)
        Draw3dRect(painter, QRect(QPoint(lastRight, 0), QPoint(client.right() + 1, client.bottom())), Qt::white,
                   kShadow);
}

void CCoolHeaderCtrl::mousePressEvent(QMouseEvent* event)
{
    QHeaderView::mousePressEvent(event);
    // A press beyond the last column gives -1, the same value as no pressed column.
    m_pressed = logicalIndexAt(event->position().toPoint());
    viewport()->update();
}

void CCoolHeaderCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    QHeaderView::mouseReleaseEvent(event);
    m_pressed = -1;
    viewport()->update();
}

void CCoolHeaderCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    QHeaderView::mouseDoubleClickEvent(event);
    // Two quick clicks are two clicks.
    mousePressEvent(event);
}
