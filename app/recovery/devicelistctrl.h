// The device page's list: one row per device or volume, drawn by hand. A child row (a partition under its disk) is
// indented by 50 px; a row found by the lost-partition search is drawn red. Every row's item data (Qt::UserRole of
// column 0) is the index of its entry in the volume list.
#pragma once

#include <QTreeWidget>

#include <cstdint>
#include <vector>

class CDeviceListCtrl : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int kChildIndent = 50;
    static constexpr int kIconSize = 48;
    // The icon's place at the start of column 0; the row's label starts after it.
    static constexpr int kIconCell = 50;

    explicit CDeviceListCtrl(QWidget* parent = nullptr);

    // Removes every row and every child flag.
    void DeleteAllItems();
    // The text drawn in the middle of the list while it has no row (none: nothing is drawn).
    void SetEmptyText(const QString& text);
    const QString& GetEmptyText() const { return m_emptyText; }
    // Appends a row: column 0's text and image, the volume-list index, and whether it is indented under its disk.
    QTreeWidgetItem* AddRow(const QString& text, const QPixmap& image, int32_t volumeIndex, bool child);
    int32_t GetItemData(int row) const;
    bool IsChildRow(int row) const;
    // The selected row, -1 when none.
    int GetSelectedRow() const;

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<uint8_t> m_childFlags;
    QString m_emptyText;
};
