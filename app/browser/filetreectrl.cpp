/*
 * Turns mouse, keyboard and expansion events into calls on a node-tree model that does the real
 * work. Selection is the main path: SetRootNode, SelectNode and the user's own moves reach
 * currentChanged when the current item changes, and that has the model list the folder. Opening
 * and closing reach the model through the view's signals, including when code calls expand. Check
 * marks change through ToggleItem, from a click on the icon or the Space key.
 */
#include "app/browser/filetreectrl.h"

#include "app/browser/nodeitemdelegate.h"
#include "app/browser/nodetreemodel.h"

#include <QKeyEvent>
#include <QMouseEvent>

CFileTreeCtrl::CFileTreeCtrl(CNodeTreeModel* model, QWidget* parent) : QTreeView(parent), m_pModel(model)
{
    setModel(m_pModel);
    setItemDelegate(new CNodeItemDelegate(this));
    setHeaderHidden(true);
    // A folder row's second column holds its listing, which the file list shows.
    setColumnHidden(CNodeTreeModel::kListingColumn, true);
    // With equal heights the view measures one row instead of each, which matters for trees with
    // very many folders.
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(true);
    setIconSize(QSize(CNodeItemDelegate::kIconSize, CNodeItemDelegate::kIconSize));
    // The model is the context object of both connections, so they end with whichever of view and
    // model is destroyed first.
    connect(this, &QTreeView::expanded, m_pModel, [this](const QModelIndex& index) { m_pModel->SetOpen(index, true); });
    connect(this, &QTreeView::collapsed, m_pModel,
            [this](const QModelIndex& index) { m_pModel->SetOpen(index, false); });
}

CFileTreeCtrl::~CFileTreeCtrl() = default;

KNodeTree* CFileTreeCtrl::GetNodeTree() const
{
    return m_pModel->GetNodeTree();
}

void CFileTreeCtrl::DeleteAllItems()
{
    m_pModel->Clear();
}

void CFileTreeCtrl::SetRootNode(tagTreeNode* root)
{
    if (root == nullptr)
        return;
    // The model must have its new root before the index is looked up, since the index is needed
    // both to expand and to select.
    m_pModel->SetRoot(root);
    QModelIndex item = m_pModel->IndexOf(root);
    expand(item);
    setCurrentIndex(item);
}

QModelIndex CFileTreeCtrl::RootItem() const
{
    return m_pModel->IndexOf(m_pModel->Root());
}

QModelIndex CFileTreeCtrl::ItemOf(const tagTreeNode* node) const
{
    return m_pModel->IndexOf(node);
}

tagTreeNode* CFileTreeCtrl::NodeOfItem(const QModelIndex& item) const
{
    return m_pModel->NodeAt(item);
}

void CFileTreeCtrl::SelectNode(const tagTreeNode* node)
{
    QModelIndex item = m_pModel->IndexOf(node);
    if (!item.isValid())
        return;
    // Starts at the parent, so the folder itself keeps its open or closed state. A node without a
    // valid index leaves the selection alone.
    for (QModelIndex up = item.parent(); up.isValid(); up = up.parent())
        expand(up);
    setCurrentIndex(item);
    scrollTo(item);
}

std::vector<tagTreeNode*> CFileTreeCtrl::FoldersInPreOrder() const
{
    return m_pModel->FoldersInPreOrder();
}

void CFileTreeCtrl::ToggleItem(const QModelIndex& item)
{
    m_pModel->ToggleFolder(NodeOfItem(item));
}

bool CFileTreeCtrl::ToggleCheckAt(const QPoint& point)
{
    QModelIndex item = indexAt(point);
    // Both visualRect and the event's point are in viewport coordinates, so they compare directly
    // even when the tree is scrolled.
    if (!item.isValid() || !CNodeItemDelegate::CheckRect(visualRect(item)).contains(point))
        return false;
    ToggleItem(item);
    return true;
}

void CFileTreeCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        ToggleCheckAt(event->position().toPoint());
    // The base class still gets the press after a toggle, so clicking a check icon also makes that
    // folder current.
    QTreeView::mousePressEvent(event);
}

void CFileTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    // On a check icon a double click is a second toggle and does not open or close the folder.
    if (event->button() == Qt::LeftButton && ToggleCheckAt(event->position().toPoint()))
        return;
    QTreeView::mouseDoubleClickEvent(event);
}

void CFileTreeCtrl::keyPressEvent(QKeyEvent* event)
{
    // Returning here keeps the base view from giving Space its own meaning as well.
    if (event->key() == Qt::Key_Space) {
        ToggleItem(currentIndex());
        return;
    }
    QTreeView::keyPressEvent(event);
}

void CFileTreeCtrl::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // The base class goes first so that the view's own state is up to date before the listing
    // changes.
    QTreeView::currentChanged(current, previous);
    if (tagTreeNode* node = NodeOfItem(current))
        m_pModel->ListFolder(node);
}

void CFileTreeCtrl::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    // The rows of a listing hang below a folder's second column, which the tree never shows.
    if (topLeft.parent().isValid() && topLeft.parent().column() != 0)
        return;
    QTreeView::dataChanged(topLeft, bottomRight, roles);
}
