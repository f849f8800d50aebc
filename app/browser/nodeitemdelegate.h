// How the folder tree and the file list draw the first column of a node: the check icon of the node's check byte
// (bitmap 154), the node's icon, its name, and the marks of the record's state (a red bar through the icon of a
// deleted entry, icon 157 over a virtual folder). NTFS compressed entries are written blue and encrypted ones
// green, except on the selected row.
#pragma once

#include <QPixmap>
#include <QStyledItemDelegate>

struct tagTreeNode;

// Model roles shared by the tree and the list.
constexpr int kNodeRole = Qt::UserRole + 1;  // the row's tagTreeNode*, as a void*

class CNodeItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CNodeItemDelegate(QObject* parent = nullptr);

    static constexpr int kCheckWidth = 16;
    static constexpr int kIconSize = 16;
    // The check icon's place in an item's rectangle: its first 16 px, full height.
    static QRect CheckRect(const QRect& item) { return QRect(item.left(), item.top(), kCheckWidth, item.height()); }
    // The node's icon's place in an item's rectangle.
    static QRect IconRect(const QRect& item);

    // Cell 0 to 3 of the check-icon strip (blank, clear, mixed, checked), magenta transparent.
    static QPixmap CheckCell(int cell);
    // The lost-folder mark, 16 x 16.
    static QPixmap LostFolderMark();
    // The node of a model index, or null.
    static tagTreeNode* NodeOf(const QModelIndex& index);
    // The text colour of a record: blue for NTFS compressed, green for encrypted, invalid for neither.
    static QColor RecordColor(const tagTreeNode* node);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A strip of equal cells from a bitmap, with magenta RGB(255, 0, 255) made transparent.
QPixmap LoadMaskedCell(uint32_t bitmapId, int cell, int cellWidth);
