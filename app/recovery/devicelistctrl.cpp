/*
 * Keeps and paints a flat list of volumes on top of a tree widget. AddRow appends an item and its
 * child flag together, so a row number indexes both; sorting, inserting or removing rows by
 * another way would break that match. While painting, drawRow takes the indent from the flag and
 * the colour from the volume list, which it reaches through the row's stored index.
 */
#include "app/recovery/devicelistctrl.h"

#include "app/session/globalparamtable.h"
#include "kernel/base/volumeinfo.h"

#include <QHeaderView>
#include <QPainter>

CDeviceListCtrl::CDeviceListCtrl(QWidget* parent) : QTreeWidget(parent)
{
    setIconSize(QSize(kIconSize, kIconSize));
}

void CDeviceListCtrl::DeleteAllItems()
{
    // Items and flags go together: flags left behind would indent rows of the next fill.
    clear();
    m_childFlags.clear();
}

void CDeviceListCtrl::SetEmptyText(const QString& text)
{
    m_emptyText = text;
    viewport()->update();
}

void CDeviceListCtrl::paintEvent(QPaintEvent* event)
{
    // The base class paints first, so that the text lies over its background.
    QTreeWidget::paintEvent(event);
    if (topLevelItemCount() != 0 || m_emptyText.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(viewport()->rect().adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap, m_emptyText);
}

QTreeWidgetItem* CDeviceListCtrl::AddRow(const QString& text, const QPixmap& image, int32_t volumeIndex, bool child)
{
    // Constructing the item with the list as parent appends it as the last top-level row, which is
    // where push_back puts its flag.
    auto* item = new QTreeWidgetItem(this);
    item->setText(0, text);
    item->setIcon(0, QIcon(image));
    item->setData(0, Qt::UserRole, volumeIndex);
    item->setSizeHint(0, QSize(kIconCell, kIconSize + 2));
    m_childFlags.push_back(child ? 1 : 0);
    return item;
}

int32_t CDeviceListCtrl::GetItemData(int row) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    // A row out of range gives -1, so the -1 of GetSelectedRow can be passed straight in.
    return item != nullptr ? item->data(0, Qt::UserRole).toInt() : -1;
}

bool CDeviceListCtrl::IsChildRow(int row) const
{
    return row >= 0 && static_cast<size_t>(row) < m_childFlags.size() && m_childFlags[static_cast<size_t>(row)] != 0;
}

int CDeviceListCtrl::GetSelectedRow() const
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : indexOfTopLevelItem(selected.front());
}

void CDeviceListCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int row = index.row();
    const bool child = IsChildRow(row);
    const bool highlighted = selectionModel() != nullptr && selectionModel()->isRowSelected(row, index.parent());
    const QRect first = visualRect(model()->index(row, 0));
    // With column 0 at x 0 and 300 px wide, the label starts at 50 and is 250 px wide.
    const QRect label(first.left() + kIconCell, option.rect.top(), first.width() - kIconCell, option.rect.height());

    // The background from the label on (50 px further for a child row); the icon's place is not filled.
    QRect background = option.rect;
    background.setLeft(label.left() + (child ? kChildIndent : 0));
    painter->fillRect(background, highlighted ? QColor(0, 0, 128) : QColor(Qt::white));
    QColor text = highlighted ? QColor(Qt::white) : QColor(Qt::black);

    CGlobalParamTable* params = GetGlobalParams();
    IAppVolumeManager* volumes = params != nullptr ? params->GetVolumeManager() : nullptr;
    if (volumes == nullptr || volumes->GetVolumeCount() == 0)
        return;
    const int32_t entry = GetItemData(row);
    // The row holds a bare index, so it is checked against the present count before use.
    if (entry >= 0 && entry < volumes->GetVolumeCount()) {
        const tagVolumeInfo* info = volumes->GetVolumeInfo(entry);
        if (info != nullptr && info->u32Kind == kVolumeFoundPartition)
            text = highlighted ? QColor(255, 255, 0) : QColor(255, 0, 0);
    }

    painter->save();
    painter->setPen(text);
    const QIcon icon = model()->data(model()->index(row, 0), Qt::DecorationRole).value<QIcon>();
    // With column 0 at x 0, a plain row has its icon at 0 and its text at 52; a child row has them
    // at 50 and 102.
    const int iconLeft = child ? label.left() : first.left();
    if (!icon.isNull())
        icon.paint(painter, QRect(iconLeft, first.top(), kIconSize, kIconSize));
    for (int column = 0; column < model()->columnCount(); ++column) {
        QRect cell = column == 0 ? label : visualRect(model()->index(row, column));
        if (column == 0 && child)
            cell.setLeft(cell.left() + kChildIndent);
        cell.setLeft(cell.left() + 2);
        if (cell.width() <= 0)
            continue;
        // The clip keeps long text out of the next column; restore() drops it together with the
        // pen.
        painter->setClipRect(cell);
        painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          model()->data(model()->index(row, column), Qt::DisplayRole).toString());
    }
    painter->restore();
}
