/*
 * Paints node rows for item views. Column 0 is put together by hand from the check cell, the icon,
 * the shortened name and the state mark, while other columns go to the style with at most their
 * text colour changed. paint takes the node from the index through kNodeRole, and sizeHint
 * reserves the extra width of the hand-made layout. Check cells and the lost-folder mark are
 * loaded on first use and shared by all delegates.
 */
#include "app/browser/nodeitemdelegate.h"

#include "app/controls/appresources.h"
#include "kernel/fs/knodetree.h"

#include <QApplication>
#include <QPainter>

#include <array>

namespace {

constexpr uint32_t kCheckBitmap = 154;
constexpr uint32_t kLostFolderIcon = 157;
constexpr int kCheckCellWidth = 16;
constexpr int kTextGap = 4;

}  // namespace

QPixmap LoadMaskedCell(uint32_t bitmapId, int cell, int cellWidth)
{
    QImage strip = LoadBitmapResource(bitmapId);
    // A cell must lie wholly within the strip: with cells 16 px wide and a strip of 64 px, cell 3
    // ends at 64 and is accepted, while cell 4 would end at 80 and gives a null pixmap.
    if (strip.isNull() || cell < 0 || (cell + 1) * cellWidth > strip.width())
        return QPixmap();
    // Format_ARGB32 stores one QRgb per pixel, which the cast of the scan line relies on, and has
    // the alpha channel that the mask needs.
    QImage image = strip.copy(cell * cellWidth, 0, cellWidth, strip.height()).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & 0xFFFFFFu) == 0xFF00FFu)
                line[x] = 0;
        }
    }
    return QPixmap::fromImage(image);
}

QPixmap CNodeItemDelegate::CheckCell(int cell)
{
    // A QPixmap needs the GUI application to exist, so the cells are loaded by the first call and
    // not during static initialisation.
    static const std::array<QPixmap, 4> cells = [] {
        std::array<QPixmap, 4> loaded;
        for (int i = 0; i < 4; ++i)
            loaded[static_cast<size_t>(i)] = LoadMaskedCell(kCheckBitmap, i, kCheckCellWidth);
        return loaded;
    }();
    return cell >= 0 && cell < 4 ? cells[static_cast<size_t>(cell)] : QPixmap();
}

QPixmap CNodeItemDelegate::LostFolderMark()
{
    static const QPixmap mark = QPixmap::fromImage(LoadIconResource(kLostFolderIcon, kIconSize));
    return mark;
}

CNodeItemDelegate::CNodeItemDelegate(QObject* parent) : QStyledItemDelegate(parent)
{
}

QRect CNodeItemDelegate::IconRect(const QRect& item)
{
    // In an item at (0, 0) that is 20 px high, the icon starts at x = 16, y = 2.
    return QRect(item.left() + kCheckWidth, item.top() + (item.height() - kIconSize) / 2, kIconSize, kIconSize);
}

tagTreeNode* CNodeItemDelegate::NodeOf(const QModelIndex& index)
{
    return index.isValid() ? static_cast<tagTreeNode*>(index.data(kNodeRole).value<void*>()) : nullptr;
}

QColor CNodeItemDelegate::RecordColor(const tagTreeNode* node)
{
    const tagFileNode* record = node != nullptr ? node->pRecord : nullptr;
    if (record == nullptr || (record->u16FieldMask & kFieldAttributes) == 0)
        return QColor();
    // Compression is tested first, so a record with both bits set is blue.
    if ((record->u16Attributes & kAttrCompressed) != 0)
        return QColor(0, 0, 255);
    if ((record->u16Attributes & kAttrEncrypted) != 0)
        return QColor(0, 128, 0);
    return QColor();
}

void CNodeItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const bool selected = (opt.state & QStyle::State_Selected) != 0;
    const QColor color = RecordColor(NodeOf(index));
    const QWidget* widget = opt.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    if (index.column() != 0) {
        if (color.isValid() && !selected)
            opt.palette.setColor(QPalette::Text, color);
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        return;
    }
    // The text and icon are kept aside and removed from the option, so that the style draws just
    // the row's panel; both are drawn below at places that leave room for the check cell.
    const QString text = opt.text;
    const QIcon icon = opt.icon;
    opt.text.clear();
    opt.icon = QIcon();
    opt.features &= ~QStyleOptionViewItem::HasDisplay;
    opt.features &= ~QStyleOptionViewItem::HasDecoration;
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

    painter->save();
    const QRect item = opt.rect;
    const tagTreeNode* node = NodeOf(index);
    if (node != nullptr) {
        // States -1 to 2 select cells 0 to 3; another state gives a null pixmap, which draws
        // nothing.
        QPixmap check = CheckCell(node->GetCheckState() + 1);
        painter->drawPixmap(item.left(), item.top() + (item.height() - check.height()) / 2, check);
    }
    const QRect iconRect = IconRect(item);
    icon.paint(painter, iconRect);

    QRect textRect = item;
    // QRect::right() is the last pixel inside, hence the + 1: for an item at x = 0 the icon covers
    // 16 to 31 and the text starts at 36.
    textRect.setLeft(iconRect.right() + 1 + kTextGap);
    QColor textColor = selected ? opt.palette.color(QPalette::HighlightedText) : opt.palette.color(QPalette::Text);
    if (color.isValid() && !selected)
        textColor = color;
    painter->setPen(textColor);
    painter->setFont(opt.font);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      opt.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));

    // The marks of the record's state, over the icon.
    const tagFileNode* record = node != nullptr ? node->pRecord : nullptr;
    if (record != nullptr && (record->u16FieldMask & kFieldState) != 0) {
        // The virtual mark takes precedence, so a record with both state bits gets no red bar.
        if ((record->u8State & kStateVirtual) != 0)
            painter->drawPixmap(iconRect.topLeft(), LostFolderMark());
        else if ((record->u8State & kStateDeleted) != 0)
            painter->fillRect(QRect(iconRect.left(), iconRect.top() + iconRect.height() / 2, iconRect.width(), 2),
                              QColor(255, 0, 0));
    }
    painter->restore();
}

QSize CNodeItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The base hint knows nothing of the check cell and the gap, so 20 px are added for them.
    if (index.column() == 0)
        size.setWidth(size.width() + kCheckWidth + kTextGap);
    size.setHeight(std::max(size.height(), kIconSize + 2));
    return size;
}
