#include "app/browser/filetreectrl.h"

#include "app/controls/appresources.h"
#include "app/browser/filelistctrl.h"
#include "app/browser/nodeitemdelegate.h"
#include "app/controls/wndmessage.h"
#include "kernel/fs/knodetree.h"

#include <QAbstractItemModel>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr uint32_t kFolderIcons[3] = {158, 155, 156};

bool IsFolderNode(const tagTreeNode* node)
{
    return node != nullptr && node->pRecord != nullptr && IsFolderRecord(node->pRecord);
}

const char* NameOf(const tagTreeNode* node)
{
    return node->pRecord != nullptr && node->pRecord->pName != nullptr ? node->pRecord->pName : "";
}

// Alphabetical without regard to case (ASCII letters), then by the bytes.
bool NameLess(const tagTreeNode* a, const tagTreeNode* b)
{
    const auto* x = reinterpret_cast<const unsigned char*>(NameOf(a));
    const auto* y = reinterpret_cast<const unsigned char*>(NameOf(b));
    for (;; ++x, ++y) {
        int cx = (*x >= 'A' && *x <= 'Z') ? *x + 32 : *x;
        int cy = (*y >= 'A' && *y <= 'Z') ? *y + 32 : *y;
        if (cx != cy)
            return cx < cy;
        if (*x == 0)
            return false;
    }
}

}  // namespace

// The folders of the node tree. Each index's internal pointer is its node; a parent's folder children are listed
// and sorted the first time they are asked for.
class CFileTreeModel : public QAbstractItemModel {
public:
    explicit CFileTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

    void Reset(KNodeTree* tree, tagTreeNode* root)
    {
        beginResetModel();
        m_pTree = tree;
        m_pRoot = root;
        m_Children.clear();
        m_RowOf.clear();
        m_Open.clear();
        endResetModel();
    }

    tagTreeNode* Root() const { return m_pRoot; }
    KNodeTree* Tree() const { return m_pTree; }

    const std::vector<tagTreeNode*>& Children(const tagTreeNode* node) const
    {
        static const std::vector<tagTreeNode*> kNone;
        if (node == nullptr || m_pTree == nullptr)
            return kNone;
        auto found = m_Children.find(node);
        if (found != m_Children.end())
            return found->second;
        std::vector<tagTreeNode*> folders;
        uint64_t budget = static_cast<uint64_t>(m_pTree->GetNodeCount()) + 1;
        for (tagTreeNode* c = m_pTree->GetFirstChild(node); c != nullptr && budget-- > 0;
             c = m_pTree->GetNextSibling(c)) {
            if (IsFolderNode(c))
                folders.push_back(c);
        }
        std::stable_sort(folders.begin(), folders.end(), NameLess);
        for (size_t i = 0; i < folders.size(); ++i)
            m_RowOf[folders[i]] = static_cast<int>(i);
        return m_Children.emplace(node, std::move(folders)).first->second;
    }

    tagTreeNode* NodeAt(const QModelIndex& index) const
    {
        return index.isValid() ? static_cast<tagTreeNode*>(index.internalPointer()) : nullptr;
    }

    QModelIndex IndexOf(const tagTreeNode* node) const
    {
        if (node == nullptr || m_pRoot == nullptr)
            return QModelIndex();
        if (node == m_pRoot)
            return createIndex(0, 0, m_pRoot);
        auto found = m_RowOf.find(node);
        if (found == m_RowOf.end() && m_pTree != nullptr) {
            // Its parent's folders were never listed: list them now.
            Children(m_pTree->GetParent(node));
            found = m_RowOf.find(node);
        }
        if (found == m_RowOf.end())
            return QModelIndex();
        return createIndex(found->second, 0, const_cast<tagTreeNode*>(node));
    }

    void SetOpen(const QModelIndex& index, bool open)
    {
        if (tagTreeNode* node = NodeAt(index)) {
            if (open)
                m_Open.insert(node);
            else
                m_Open.erase(node);
            emit dataChanged(index, index, {Qt::DecorationRole});
        }
    }

    void Repaint(const QModelIndex& index) { emit dataChanged(index, index); }

    QModelIndex index(int row, int column, const QModelIndex& parent) const override
    {
        if (column != 0 || row < 0 || m_pRoot == nullptr)
            return QModelIndex();
        if (!parent.isValid())
            return row == 0 ? createIndex(0, 0, m_pRoot) : QModelIndex();
        const std::vector<tagTreeNode*>& children = Children(NodeAt(parent));
        if (static_cast<size_t>(row) >= children.size())
            return QModelIndex();
        return createIndex(row, 0, children[static_cast<size_t>(row)]);
    }

    QModelIndex parent(const QModelIndex& child) const override
    {
        tagTreeNode* node = NodeAt(child);
        if (node == nullptr || node == m_pRoot || m_pTree == nullptr)
            return QModelIndex();
        return IndexOf(m_pTree->GetParent(node));
    }

    int rowCount(const QModelIndex& parent) const override
    {
        if (m_pRoot == nullptr)
            return 0;
        if (!parent.isValid())
            return 1;
        return parent.column() == 0 ? static_cast<int>(Children(NodeAt(parent)).size()) : 0;
    }

    int columnCount(const QModelIndex&) const override { return 1; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        tagTreeNode* node = NodeAt(index);
        if (node == nullptr)
            return QVariant();
        switch (role) {
        case Qt::DisplayRole: return QString::fromUtf8(NameOf(node));
        case Qt::DecorationRole:
            return CFileTreeCtrl::FolderImage(node == m_pRoot ? 0 : (m_Open.count(node) != 0 ? 2 : 1));
        case kNodeRole: return QVariant::fromValue(static_cast<void*>(node));
        default: return QVariant();
        }
    }

private:
    KNodeTree* m_pTree = nullptr;
    tagTreeNode* m_pRoot = nullptr;
    mutable std::unordered_map<const tagTreeNode*, std::vector<tagTreeNode*>> m_Children;
    mutable std::unordered_map<const tagTreeNode*, int> m_RowOf;
    std::unordered_set<const tagTreeNode*> m_Open;
};

CFileTreeCtrl::CFileTreeCtrl(QWidget* parent) : QTreeView(parent), m_pModel(new CFileTreeModel(this))
{
    setModel(m_pModel);
    setItemDelegate(new CNodeItemDelegate(this));
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(true);
    setIconSize(QSize(CNodeItemDelegate::kIconSize, CNodeItemDelegate::kIconSize));
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (NodeOfItem(index) != m_pModel->Root())
            m_pModel->SetOpen(index, true);
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) { m_pModel->SetOpen(index, false); });
}

CFileTreeCtrl::~CFileTreeCtrl() = default;

QIcon CFileTreeCtrl::FolderImage(int image)
{
    static const QIcon images[3] = {
        QIcon(QPixmap::fromImage(LoadIconResource(kFolderIcons[0], CNodeItemDelegate::kIconSize))),
        QIcon(QPixmap::fromImage(LoadIconResource(kFolderIcons[1], CNodeItemDelegate::kIconSize))),
        QIcon(QPixmap::fromImage(LoadIconResource(kFolderIcons[2], CNodeItemDelegate::kIconSize))),
    };
    return image >= 0 && image < 3 ? images[image] : QIcon();
}

void CFileTreeCtrl::SetNodeTree(KNodeTree* tree)
{
    m_pNodeTree = tree;
}

void CFileTreeCtrl::DeleteAllItems()
{
    m_pModel->Reset(nullptr, nullptr);
}

void CFileTreeCtrl::SetRootNode(tagTreeNode* root)
{
    if (root == nullptr)
        return;
    m_pModel->Reset(m_pNodeTree, root);
    QModelIndex item = m_pModel->IndexOf(root);
    expand(item);
    setCurrentIndex(item);
}

const std::vector<tagTreeNode*>& CFileTreeCtrl::FolderChildren(const tagTreeNode* node) const
{
    return m_pModel->Children(node);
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
    for (QModelIndex up = item.parent(); up.isValid(); up = up.parent())
        expand(up);
    setCurrentIndex(item);
    scrollTo(item);
}

std::vector<tagTreeNode*> CFileTreeCtrl::FoldersInPreOrder() const
{
    std::vector<tagTreeNode*> folders;
    tagTreeNode* root = m_pModel->Root();
    if (root == nullptr)
        return folders;
    std::vector<tagTreeNode*> pending{root};
    const size_t limit = m_pNodeTree != nullptr ? m_pNodeTree->GetNodeCount() + size_t{1} : size_t{1};
    while (!pending.empty() && folders.size() < limit) {
        tagTreeNode* node = pending.back();
        pending.pop_back();
        folders.push_back(node);
        const std::vector<tagTreeNode*>& children = m_pModel->Children(node);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return folders;
}

void CFileTreeCtrl::RefreshStates(const QModelIndex&, bool)
{
    // The icons are drawn from the nodes' check bytes whenever an item is painted: showing the new states is a
    // repaint of the visible items, whatever the depth.
    viewport()->update();
}

void CFileTreeCtrl::ToggleItem(const QModelIndex& item)
{
    tagTreeNode* node = NodeOfItem(item);
    if (m_pNodeTree == nullptr || node == nullptr)
        return;
    m_pNodeTree->SetCheck(node, node->GetCheckState() != kCheckChecked);
    RefreshStates(item, true);
    if (m_pListCtrl != nullptr)
        m_pListCtrl->viewport()->update();
    PostWndMessage(parentWidget(), WM_FILELIST_CHECKCHANGED, 0, 0);
}

bool CFileTreeCtrl::ToggleCheckAt(const QPoint& point)
{
    QModelIndex item = indexAt(point);
    if (!item.isValid() || !CNodeItemDelegate::CheckRect(visualRect(item)).contains(point))
        return false;
    ToggleItem(item);
    return true;
}

void CFileTreeCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        ToggleCheckAt(event->position().toPoint());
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
    if (event->key() == Qt::Key_Space) {
        ToggleItem(currentIndex());
        return;
    }
    QTreeView::keyPressEvent(event);
}

void CFileTreeCtrl::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTreeView::currentChanged(current, previous);
    FillList(current);
}

void CFileTreeCtrl::FillList(const QModelIndex& item)
{
    tagTreeNode* node = NodeOfItem(item);
    if (node == nullptr || m_pListCtrl == nullptr || m_pNodeTree == nullptr)
        return;
    m_pListCtrl->ResetContent();
    uint64_t budget = static_cast<uint64_t>(m_pNodeTree->GetNodeCount()) + 1;
    for (tagTreeNode* c = m_pNodeTree->GetFirstChild(node); c != nullptr && budget-- > 0;
         c = m_pNodeTree->GetNextSibling(c)) {
        if (c->pRecord != nullptr && !IsFolderRecord(c->pRecord))
            m_pListCtrl->AddRow(c);
    }
    m_pListCtrl->UpdateItemCount();
}
