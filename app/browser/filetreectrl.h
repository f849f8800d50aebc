// The folder tree of the browser: the folder rows of the node-tree model, from the root down, each level in
// alphabetical order without regard to case; files get no items. A folder's children are looked at only when the
// view opens it. Making a folder current lists its files in the model; check marks live in the KNodeTree, which
// the model changes and the tree only shows.
#pragma once

#include <QTreeView>

#include <vector>

class CNodeTreeModel;
class KNodeTree;
struct tagTreeNode;

class CFileTreeCtrl : public QTreeView {
    Q_OBJECT
public:
    explicit CFileTreeCtrl(CNodeTreeModel* model, QWidget* parent = nullptr);
    ~CFileTreeCtrl() override;

    KNodeTree* GetNodeTree() const;

    // Rebuilds the tree from the root (nothing for a null root), opens the root and selects it, which lists its
    // files.
    void SetRootNode(tagTreeNode* root);
    // Deletes every item.
    void DeleteAllItems();

    // The root's item and the item of a node.
    QModelIndex RootItem() const;
    QModelIndex ItemOf(const tagTreeNode* node) const;
    tagTreeNode* NodeOfItem(const QModelIndex& item) const;
    tagTreeNode* GetSelectedNode() const { return NodeOfItem(currentIndex()); }
    // The width the shown rows' names need, with their indentation and icons.
    int GetNamesWidth() const { return sizeHintForColumn(0); }
    // Selects the folder's item, opening its ancestors.
    void SelectNode(const tagTreeNode* node);
    // Every folder in pre-order: each before its children, children in the tree's order.
    std::vector<tagTreeNode*> FoldersInPreOrder() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    // Toggles the node of the item whose check icon lies at the point; true when it did.
    bool ToggleCheckAt(const QPoint& point);
    void ToggleItem(const QModelIndex& item);

    CNodeTreeModel* m_pModel;
};
