// The file list of the browser: the files of the selected folder, one row per tree node. It is a virtual list: a
// model over a vector of node pointers that produces every text and icon when the view asks for it, so a folder of
// millions of files costs one pointer per row. Check marks live in the KNodeTree, never in the list: clicking a
// row's check icon or pressing Space toggles the nodes there.
#pragma once

#include <QPixmap>
#include <QTreeView>

#include <cstdint>
#include <string>
#include <vector>

class CFileListModel;
class CFileTreeCtrl;
class KNodeTree;
struct tagTreeNode;

class CFileListCtrl : public QTreeView {
    Q_OBJECT
public:
    static constexpr int kColumnCount = 6;

    explicit CFileListCtrl(QWidget* parent = nullptr);
    ~CFileListCtrl() override;

    void SetTreeCtrl(CFileTreeCtrl* tree) { m_pTreeCtrl = tree; }
    void SetNodeTree(KNodeTree* tree) { m_pNodeTree = tree; }
    KNodeTree* GetNodeTree() const { return m_pNodeTree; }

    // Removes every row, forgets the sort directions and takes the arrows off the header. The control is told the
    // new count by UpdateItemCount.
    void ResetContent();
    // Appends a row (no repaint).
    void AddRow(tagTreeNode* node);
    // Tells the control the number of rows held.
    void UpdateItemCount();
    // Null for a row outside the rows held.
    tagTreeNode* GetRowNode(int row) const;
    int GetRowCount() const { return static_cast<int>(m_Rows.size()); }

    // A click on a column's header: the column's direction becomes ascending when it was never sorted, else it
    // flips; the rows are sorted by it, and only that column shows its arrow.
    void OnColumnClick(int column);
    // -1 never sorted since the last ResetContent, 1 ascending, 0 descending.
    int GetSortDirection(int column) const;
    // The column whose arrow shows, -1 for none; the arrow (up for ascending).
    int GetArrowColumn() const { return m_nArrowColumn; }
    const QPixmap& GetArrowBitmap(bool up) const { return up ? m_UpArrow : m_DownArrow; }

    // The selected rows in ascending order; the first of them, -1 when none.
    std::vector<int> GetSelectedRows() const;
    int GetFirstSelectedRow() const;
    // Selects exactly this row, makes it current and scrolls it to the top.
    void SelectOnlyRow(int row);

    // Toggles the check mark of every selected row (Space); true when a row changed.
    bool ToggleSelectedRows();

    // A cell's text as the list shows it.
    static std::string GetCellText(const tagTreeNode* node, int column);
    // The seven attribute letters (a c d e h r s), '_' for a bit that is clear.
    static std::string FormatAttributes(uint16_t attributes);
    // "%d-%d-%d %d:%d:%d" of the time's calendar fields as stored (no zone applied).
    static std::string FormatNodeTime(uint64_t fileTime);
    // The text after the last '.' of the name, upper-cased; empty without a '.'.
    static std::string TypeText(const char* name);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    friend class CFileListModel;
    // A click at the point toggles the check of the row whose check icon lies there; true when it did.
    bool ToggleCheckAt(const QPoint& point);
    void SortRows(int column, bool ascending);
    void NotifyCheckChanged(bool deep);

    CFileListModel* m_pModel;
    CFileTreeCtrl* m_pTreeCtrl = nullptr;
    KNodeTree* m_pNodeTree = nullptr;
    std::vector<tagTreeNode*> m_Rows;
    std::vector<int> m_SortDirections;
    int m_nSortColumn = -1;
    int m_nArrowColumn = -1;
    QPixmap m_UpArrow;
    QPixmap m_DownArrow;
};
