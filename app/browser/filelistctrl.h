// The file list of the browser: the listing of the node-tree model, the files of the folder listed there, one row
// per tree node. Every text and icon is made when the view asks for it, so a folder of millions of files costs one
// pointer per row. Check marks live in the KNodeTree, never in the list: clicking a row's check icon or pressing
// Space toggles the nodes through the model.
#pragma once

#include <QPixmap>
#include <QTreeView>

#include <vector>

class CNodeTreeModel;
class KNodeTree;
struct tagTreeNode;

class CFileListCtrl : public QTreeView {
    Q_OBJECT
public:
    explicit CFileListCtrl(CNodeTreeModel* model, QWidget* parent = nullptr);
    ~CFileListCtrl() override;

    KNodeTree* GetNodeTree() const;

    // Removes every row and forgets the sort directions and the arrows.
    void ResetContent();
    // Null for a row outside the rows held.
    tagTreeNode* GetRowNode(int row) const;
    int GetRowCount() const;

    // A click on a column's header: the column's direction becomes ascending when it was never sorted, else it
    // flips; the rows are sorted by it, and only that column shows its arrow.
    void OnColumnClick(int column);
    // -1 never sorted since the folder was listed, 1 ascending, 0 descending.
    int GetSortDirection(int column) const;
    // The column whose arrow shows, -1 for none; the arrow (up for ascending).
    int GetArrowColumn() const;
    const QPixmap& GetArrowBitmap(bool up) const;

    // The selected rows in ascending order; the first of them, -1 when none.
    std::vector<int> GetSelectedRows() const;
    int GetFirstSelectedRow() const;
    // Selects exactly this row, makes it current and scrolls it to the top.
    void SelectOnlyRow(int row);

    // Toggles the check mark of every selected row (Space); true when a row changed.
    bool ToggleSelectedRows();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    // A click at the point toggles the check of the row whose check icon lies there; true when it did.
    bool ToggleCheckAt(const QPoint& point);

    CNodeTreeModel* m_pModel;
};
