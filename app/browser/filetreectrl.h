// The folder tree of the browser: the folders of a KNodeTree, from its root down, each level in alphabetical order
// without regard to case; files get no items. It is a model over the node tree, so a folder's children are
// looked at only when the view opens it. Selecting a folder fills the file list with its files; check marks
// live in the KNodeTree and the tree only shows them.
#pragma once

#include <QTreeView>

#include <cstdint>
#include <vector>

class CFileListCtrl;
class CFileTreeModel;
class KNodeTree;
struct tagTreeNode;

class CFileTreeCtrl : public QTreeView {
    Q_OBJECT
public:
    explicit CFileTreeCtrl(QWidget* parent = nullptr);
    ~CFileTreeCtrl() override;

    void SetListCtrl(CFileListCtrl* list) { m_pListCtrl = list; }
    void SetNodeTree(KNodeTree* tree);
    KNodeTree* GetNodeTree() const { return m_pNodeTree; }

    // Rebuilds the tree from the root (nothing for a null root), opens the root and selects it, which fills the
    // file list.
    void SetRootNode(tagTreeNode* root);
    // Deletes every item.
    void DeleteAllItems();
    // Makes the check icons of the item, its ancestors and (deep) its descendants show their nodes' states.
    void RefreshStates(const QModelIndex& item, bool deep);

    // The folder children of a node in the tree's order; the root's item and the item of a node.
    const std::vector<tagTreeNode*>& FolderChildren(const tagTreeNode* node) const;
    QModelIndex RootItem() const;
    // The width the shown rows' names need, with their indentation and icons.
    int GetNamesWidth() const { return sizeHintForColumn(0); }
    QModelIndex ItemOf(const tagTreeNode* node) const;
    tagTreeNode* NodeOfItem(const QModelIndex& item) const;
    tagTreeNode* GetSelectedNode() const { return NodeOfItem(currentIndex()); }
    // Selects the folder's item, opening its ancestors.
    void SelectNode(const tagTreeNode* node);
    // Every folder in pre-order: each before its children, children in the tree's order.
    std::vector<tagTreeNode*> FoldersInPreOrder() const;

    // The icons of the tree: 0 the root, 1 a closed folder, 2 an open folder.
    static QIcon FolderImage(int image);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    // Toggles the node of the item whose check icon lies at the point; true when it did.
    bool ToggleCheckAt(const QPoint& point);
    void ToggleItem(const QModelIndex& item);
    void FillList(const QModelIndex& item);

    CFileTreeModel* m_pModel;
    CFileListCtrl* m_pListCtrl = nullptr;
    KNodeTree* m_pNodeTree = nullptr;
};
