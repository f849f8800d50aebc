// One Qt model of a KNodeTree for both views of the browser. Its rows are the folders of the tree from its root
// down, each level in alphabetical order without regard to case, listed the first time a view asks for them; a
// folder row has two columns, its name and its listing. The listing of one folder at a time, the listed folder,
// holds that folder's files as the children of its second column, in the node tree's child order until a column
// sorts them; every other folder's listing is empty. Each index's internal pointer is its node, so every text and
// icon is made when a view asks for it and a folder of millions of files costs one pointer per row.
//
// The folder tree shows the folders; the file list shows the listing through Listing(), a table over the same
// rows. Choosing a folder (ListFolder) moves the listing there and forgets the sort. Check marks live in the
// KNodeTree: the model changes them there, announces the rows whose icons changed through dataChanged, and then
// ChecksChanged.
#pragma once

#include <QAbstractItemModel>
#include <QPixmap>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class KNodeTree;
struct tagTreeNode;

class CNodeTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // The columns of the listing: name, size, type, created, modified, attributes.
    static constexpr int kColumnCount = 6;
    // A folder row's column whose children are the folder's listing.
    static constexpr int kListingColumn = 1;

    explicit CNodeTreeModel(QObject* parent = nullptr);
    ~CNodeTreeModel() override;

    // Hands over the tree; a tree other than the one held empties the model.
    void SetNodeTree(KNodeTree* tree);
    KNodeTree* GetNodeTree() const { return m_pTree; }
    // Shows the folders from the root (none for a null root); nothing is listed until ListFolder.
    void SetRoot(tagTreeNode* root);
    // Empties the model.
    void Clear() { SetRoot(nullptr); }
    tagTreeNode* Root() const { return m_pRoot; }

    // The folder children of a node in the model's order.
    const std::vector<tagTreeNode*>& FolderChildren(const tagTreeNode* node) const;
    // The index of a folder (column 0), invalid for a node that has no folder row.
    QModelIndex IndexOf(const tagTreeNode* folder) const;
    tagTreeNode* NodeAt(const QModelIndex& index) const;
    // Every folder in pre-order: each before its children, children in the model's order.
    std::vector<tagTreeNode*> FoldersInPreOrder() const;
    // An open folder shows the open-folder icon.
    void SetOpen(const QModelIndex& index, bool open);
    // The icons of the folder rows: 0 the root, 1 a closed folder, 2 an open folder.
    static QIcon FolderImage(int image);

    // Lists the files of the folder (its children that are not folders, in the node tree's order) and forgets the
    // sort; a null folder or one without a row empties the listing.
    void ListFolder(tagTreeNode* folder);
    void ClearListing() { ListFolder(nullptr); }
    tagTreeNode* ListedFolder() const { return m_pListed; }
    int ListedCount() const { return static_cast<int>(m_Rows.size()); }
    // Null for a row outside the listing.
    tagTreeNode* ListedNode(int row) const;
    // The parent of the listing's rows; invalid while nothing is listed.
    QModelIndex ListingRoot() const;
    bool IsListingRoot(const QModelIndex& index) const;
    // The listing as a table of kColumnCount columns, its rows those of the listing root; its header shows the
    // column texts and the sort arrow.
    QAbstractItemModel* Listing() const { return m_pListing; }

    // A click on a column: its direction becomes ascending when it was never sorted, else it flips; the listing is
    // sorted by it (equal rows keep their order), and only that column shows its arrow.
    void SortByColumn(int column);
    // Sorts the listing by the column in the order given; equal rows keep their order.
    void SortListing(int column, Qt::SortOrder order);
    // -1 never sorted since the folder was listed, 1 ascending, 0 descending.
    int GetSortDirection(int column) const;
    // The column whose arrow shows, -1 for none; the arrow (up for ascending).
    int GetArrowColumn() const { return m_nArrowColumn; }
    static const QPixmap& ArrowBitmap(bool up);

    // Toggles a folder (or the root) by its own state: when not fully checked it is checked with its subtree, else
    // cleared. False for a null node or without a tree.
    bool ToggleFolder(tagTreeNode* folder);
    // Toggles each row of the listing by its own state, so that checked and clear rows swap; true when a row
    // changed.
    bool ToggleListed(const std::vector<int>& rows);

    // A listing cell's text.
    static std::string CellText(const tagTreeNode* node, int column);
    // The seven attribute letters (a c d e h r s), '_' for a bit that is clear.
    static std::string FormatAttributes(uint16_t attributes);
    // "%d-%d-%d %d:%d:%d" of the time's calendar fields as stored (no zone applied).
    static std::string FormatNodeTime(uint64_t fileTime);
    // The text after the last '.' of the name, upper-cased; empty without a '.'.
    static std::string TypeText(const char* name);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

signals:
    // Check marks changed in the node tree through the model.
    void ChecksChanged();
    // The sort directions or the arrow changed.
    void SortChanged();

private:
    void Reset(KNodeTree* tree, tagTreeNode* root);
    void SortRows(int column, bool ascending);
    // Announces the changed check icons: of the folder and its ancestors, (below) of the open folders under it,
    // and of the listing.
    void AnnounceChecks(const tagTreeNode* folder, bool below);

    KNodeTree* m_pTree = nullptr;
    tagTreeNode* m_pRoot = nullptr;
    mutable std::unordered_map<const tagTreeNode*, std::vector<tagTreeNode*>> m_Children;
    mutable std::unordered_map<const tagTreeNode*, int> m_RowOf;
    std::unordered_set<const tagTreeNode*> m_Open;

    tagTreeNode* m_pListed = nullptr;
    int m_nListedRow = 0;
    std::vector<tagTreeNode*> m_Rows;
    std::vector<int> m_SortDirections;
    int m_nArrowColumn = -1;

    QAbstractItemModel* m_pListing;
};
