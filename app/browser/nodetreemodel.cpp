/*
 * Presents a node tree as one Qt model that holds both the folder hierarchy and the files of one
 * listed folder, and offers those files again as a flat table. Subfolders are read and sorted on
 * first demand into m_Children, with their rows in m_RowOf; the files sit in m_Rows below a
 * special index, the listing root. CListingModel turns this model's signals about the listing root
 * into its own, so relisting, sorting and check changes reach the table's views. Caches and
 * indexes hold raw node pointers, and Reset drops them together when the tree or root is set.
 */
#include "app/browser/nodetreemodel.h"

#include "app/browser/nodeitemdelegate.h"
#include "app/browser/shareimagelist.h"
#include "app/controls/appresources.h"
#include "kernel/base/namehelpers.h"
#include "kernel/fs/knodetree.h"
#include "platform/stringtable.h"
#include "platform/timeconv.h"
#include "resources/stringids.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// In the order in which data() asks for them: root, closed folder, open folder.
constexpr uint32_t kFolderIcons[3] = {158, 155, 156};
constexpr uint32_t kArrowBitmap = 166;
constexpr int kArrowCell = 15;
const QColor kArrowBackground(192, 208, 236);
constexpr int kFolderColumns = 2;

// Indexed by column, for the listing's cells and the table's header alike.
constexpr Qt::Alignment kAlignments[CNodeTreeModel::kColumnCount] = {
    Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter, Qt::AlignLeft, Qt::AlignLeft, Qt::AlignLeft,
};

// A node without a record fails both this test and IsListedFile, so it appears neither among the
// subfolders nor in the listing.
bool IsFolderNode(const tagTreeNode* node)
{
    return node != nullptr && node->pRecord != nullptr && IsFolderRecord(node->pRecord);
}

bool IsListedFile(const tagTreeNode* node)
{
    return node != nullptr && node->pRecord != nullptr && !IsFolderRecord(node->pRecord);
}

const char* NameOf(const tagTreeNode* node)
{
    // The result is never null, so the callers that scan it need no check of their own.
    return node != nullptr && node->pRecord != nullptr && node->pRecord->pName != nullptr ? node->pRecord->pName : "";
}

// Alphabetical without regard to case (ASCII letters), then by the bytes.
bool NameLess(const tagTreeNode* a, const tagTreeNode* b)
{
    // Compared as unsigned bytes, so that UTF-8 bytes from 0x80 on come after the ASCII letters;
    // as signed chars they would be negative and come first.
    const auto* x = reinterpret_cast<const unsigned char*>(NameOf(a));
    const auto* y = reinterpret_cast<const unsigned char*>(NameOf(b));
    for (;; ++x, ++y) {
        int cx = (*x >= 'A' && *x <= 'Z') ? *x + 32 : *x;
        int cy = (*y >= 'A' && *y <= 'Z') ? *y + 32 : *y;
        if (cx != cy)
            return cx < cy;
        // The folded bytes are equal here, so the other name ends at this point too. Equal names
        // must give false, or std::stable_sort would not have the strict ordering it requires.
        if (*x == 0)
            return false;
    }
}

// The extension of a name: the bytes after its last '.', or none.
std::string_view ExtensionOf(const char* name)
{
    // "a.tar.gz" gives "gz", and both "name" and "name." give an empty view. The view points into
    // the name and is valid only as long as the name is.
    const char* dot = std::strrchr(name, '.');
    return dot != nullptr ? std::string_view(dot + 1) : std::string_view();
}

char AsciiUpper(char c)
{
    // Bytes outside a to z pass unchanged, which keeps multi-byte UTF-8 characters whole.
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Byte order of the upper-cased texts, as the type column shows them.
int CompareUpper(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(AsciiUpper(a[i]));
        auto y = static_cast<unsigned char>(AsciiUpper(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    // When one text is the start of the other, the shorter comes first: "C" before "CPP".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

QPixmap MakeArrow(int cell)
{
    QPixmap bitmap(kArrowCell, kArrowCell);
    // Filled first because the masked cell is transparent around the arrow. If the cell cannot be
    // loaded, the plain square remains.
    bitmap.fill(kArrowBackground);
    QPainter painter(&bitmap);
    painter.drawPixmap(0, 0, LoadMaskedCell(kArrowBitmap, cell, kArrowCell));
    return bitmap;
}

// A row's sort key: numbers whole in the first field; texts by their first eight bytes there (big-endian, zero
// padded, so that the numbers order like the bytes) and the rest of the text in the second. Sorting the keys, not
// the rows, keeps the comparisons away from the records scattered in memory.
struct tagSortKey {
    uint64_t u64Head;
    // Points into the record's name and keeps its original case, so keys of the type column have
    // to compare it through CompareUpper.
    std::string_view Tail;
    tagTreeNode* pNode;
};

uint64_t TextHead(std::string_view text, bool upper)
{
    uint64_t head = 0;
    for (size_t i = 0; i < 8; ++i) {
        // "AB" becomes 0x4142000000000000, which is below the 0x4142430000000000 of "ABC". The
        // names are C strings without inner zero bytes, so the padding cannot be mistaken for
        // text.
        const char c = i < text.size() ? (upper ? AsciiUpper(text[i]) : text[i]) : '\0';
        head = (head << 8) | static_cast<unsigned char>(c);
    }
    return head;
}

tagSortKey MakeKey(tagTreeNode* node, int column)
{
    // Stands in for a missing record, so that such a node sorts with an empty name and zero
    // numbers.
    static const tagFileNode kEmpty{};
    const tagFileNode* r = node != nullptr && node->pRecord != nullptr ? node->pRecord : &kEmpty;
    auto text = [&](std::string_view t, bool upper) {
        return tagSortKey{TextHead(t, upper), t.size() > 8 ? t.substr(8) : std::string_view(), node};
    };
    switch (column) {
    // Names in the listing are ordered by their bytes, case included: "Zebra" comes before "apple"
    // here, whereas the folder tree, sorted through NameLess, puts it after.
    case 0: return text(NameOf(node), false);
    // Sizes as signed numbers: flipping the sign bit orders them as unsigned ones.
    case 1: return {r->u64Size ^ (uint64_t{1} << 63), {}, node};
    case 2: return text(ExtensionOf(NameOf(node)), true);
    case 3: return {r->u64Created, {}, node};
    case 4: return {r->u64Modified, {}, node};
    // FormatAttributes gives exactly seven characters, so the whole text fits into the head and no
    // tail is needed. '_' is below the small letters, so a missing attribute sorts before a set
    // one.
    case 5: return {TextHead(CNodeTreeModel::FormatAttributes(r->u16Attributes), false), {}, node};
    default: return {0, {}, node};
    }
}

}  // namespace

// The listing as a table: its rows are the children of the model's listing root, and every signal the model gives
// about them is passed on as this table's own. The header shows the column texts and the sort arrow.
class CListingModel : public QAbstractTableModel {
public:
    explicit CListingModel(CNodeTreeModel* model) : QAbstractTableModel(model), m_pModel(model)
    {
        // Rows inserted or removed below the listing root have to be announced by this table
        // before and after the change, as Qt demands, so the model's signals are passed on in
        // pairs.
        PassRows(&QAbstractItemModel::rowsAboutToBeInserted, &CListingModel::beginInsertRows,
                 &QAbstractItemModel::rowsInserted, &CListingModel::endInsertRows);
        PassRows(&QAbstractItemModel::rowsAboutToBeRemoved, &CListingModel::beginRemoveRows,
                 &QAbstractItemModel::rowsRemoved, &CListingModel::endRemoveRows);
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
                    // The parent tells a file row from a folder row; changes to folders stop here.
                    // Rows and columns are the same in both models, so they are taken over as they
                    // are.
                    if (m_pModel->IsListingRoot(topLeft.parent()))
                        emit dataChanged(index(topLeft.row(), topLeft.column()),
                                         index(bottomRight.row(), bottomRight.column()), roles);
                });
        connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this,
                [this](const QList<QPersistentModelIndex>& parents, QAbstractItemModel::LayoutChangeHint hint) {
                    // The answer is kept until layoutChanged, so that this table emits either both
                    // signals or neither.
                    m_bLayout = Concerns(parents);
                    if (m_bLayout)
                        emit layoutAboutToBeChanged({}, hint);
                });
        connect(model, &QAbstractItemModel::layoutChanged, this,
                [this](const QList<QPersistentModelIndex>&, QAbstractItemModel::LayoutChangeHint hint) {
                    if (m_bLayout)
                        emit layoutChanged({}, hint);
                    m_bLayout = false;
                });
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
        // The arrow is part of the header data, so a change of sort state has to make the views
        // read the header again.
        connect(model, &CNodeTreeModel::SortChanged, this,
                [this] { emit headerDataChanged(Qt::Horizontal, 0, CNodeTreeModel::kColumnCount - 1); });
    }

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_pModel->ListedCount(); }
    int columnCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : CNodeTreeModel::kColumnCount;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return QVariant();
        // The same row and column below the listing root. A row that no longer exists gives an
        // invalid index there, and the model answers that with an empty value.
        return m_pModel->data(m_pModel->index(index.row(), index.column(), m_pModel->ListingRoot()), role);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= CNodeTreeModel::kColumnCount)
            return QVariant();
        switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(plat::LoadString(kIdsFileListFirstColumn + section));
        case Qt::TextAlignmentRole: return QVariant::fromValue(kAlignments[section] | Qt::AlignVCenter);
        case Qt::DecorationRole:
            // Several columns can remember a direction, but only the one sorted last carries the
            // arrow.
            if (section == m_pModel->GetArrowColumn())
                return CNodeTreeModel::ArrowBitmap(m_pModel->GetSortDirection(section) == 1);
            return QVariant();
        default: return QVariant();
        }
    }

private:
    // The model's signals about rows below the listing root become this table's own about its rows.
    template <class About, class Done>
    void PassRows(About about, void (QAbstractItemModel::*begin)(const QModelIndex&, int, int), Done done,
                  void (QAbstractItemModel::*end)())
    {
        connect(m_pModel, about, this, [this, begin](const QModelIndex& parent, int first, int last) {
            if (m_pModel->IsListingRoot(parent))
                (this->*begin)(QModelIndex(), first, last);
        });
        connect(m_pModel, done, this, [this, end](const QModelIndex& parent) {
            if (m_pModel->IsListingRoot(parent))
                (this->*end)();
        });
    }

    bool Concerns(const QList<QPersistentModelIndex>& parents) const
    {
        // In Qt an empty parent list means that the layout of the whole model changes, the listing
        // included.
        if (parents.isEmpty())
            return true;
        return std::any_of(parents.begin(), parents.end(),
                           [this](const QPersistentModelIndex& p) { return m_pModel->IsListingRoot(p); });
    }

    CNodeTreeModel* m_pModel;
    // True between the two layout signals of a change that concerns the listing.
    bool m_bLayout = false;
};

// A sort direction is 1 for ascending, 0 for descending and -1 for a column not sorted since the
// last reset or listing.
CNodeTreeModel::CNodeTreeModel(QObject* parent)
    : QAbstractItemModel(parent), m_SortDirections(kColumnCount, -1), m_pListing(nullptr)
{
    // The table takes this model as its QObject parent, so Qt deletes it along with the model.
    m_pListing = new CListingModel(this);
}

CNodeTreeModel::~CNodeTreeModel() = default;

QIcon CNodeTreeModel::FolderImage(int image)
{
    static const QIcon images[3] = {
        QIcon(QPixmap::fromImage(LoadIconResource(kFolderIcons[0], CNodeItemDelegate::kIconSize))),
        QIcon(QPixmap::fromImage(LoadIconResource(kFolderIcons[1], CNodeItemDelegate::kIconSize))),
        QIcon(QPixmap::fromImage(LoadIconResource(kFolderIcons[2], CNodeItemDelegate::kIconSize))),
    };
    return image >= 0 && image < 3 ? images[image] : QIcon();
}

const QPixmap& CNodeTreeModel::ArrowBitmap(bool up)
{
    static const QPixmap upArrow = MakeArrow(1);
    static const QPixmap downArrow = MakeArrow(0);
    return up ? upArrow : downArrow;
}

void CNodeTreeModel::SetNodeTree(KNodeTree* tree)
{
    // Setting the same tree again keeps the caches; SetRoot resets even when the root is
    // unchanged. A new tree starts without a root, and the model has no rows until SetRoot
    // supplies one.
    if (tree != m_pTree)
        Reset(tree, nullptr);
}

void CNodeTreeModel::SetRoot(tagTreeNode* root)
{
    Reset(m_pTree, root);
}

void CNodeTreeModel::Reset(KNodeTree* tree, tagTreeNode* root)
{
    // Everything keyed by node pointers is dropped within one reset, because views discard their
    // old indexes at that point. Pointers left in a cache could later be matched against nodes of
    // another tree.
    beginResetModel();
    m_pTree = tree;
    m_pRoot = root;
    m_Children.clear();
    m_RowOf.clear();
    m_Open.clear();
    m_pListed = nullptr;
    // Assigning a new vector gives up the old storage, which clear() would keep.
    m_Rows = std::vector<tagTreeNode*>();
    m_SortDirections.assign(kColumnCount, -1);
    m_nArrowColumn = -1;
    endResetModel();
    emit SortChanged();
}

// Although const, this fills m_Children and m_RowOf on the first request for a node and answers
// from the cache afterwards. The returned reference must not be used after a Reset, which clears
// the cache.
const std::vector<tagTreeNode*>& CNodeTreeModel::FolderChildren(const tagTreeNode* node) const
{
    static const std::vector<tagTreeNode*> kNone;
    if (node == nullptr || m_pTree == nullptr)
        return kNone;
    auto found = m_Children.find(node);
    if (found != m_Children.end())
        return found->second;
    std::vector<tagTreeNode*> folders;
    // Bounds the walk: in a tree of 5 nodes it takes at most 6 steps, so a sibling chain that
    // loops back on itself still ends.
    uint64_t budget = static_cast<uint64_t>(m_pTree->GetNodeCount()) + 1;
    for (tagTreeNode* c = m_pTree->GetFirstChild(node); c != nullptr && budget-- > 0; c = m_pTree->GetNextSibling(c)) {
        if (IsFolderNode(c))
            folders.push_back(c);
    }
    // NameLess treats names that differ only in ASCII case as equal, and the stable sort leaves
    // those in the tree's own order.
    std::stable_sort(folders.begin(), folders.end(), NameLess);
    // The position after sorting is the folder's row in the model, so this has to follow the sort.
    for (size_t i = 0; i < folders.size(); ++i)
        m_RowOf[folders[i]] = static_cast<int>(i);
    return m_Children.emplace(node, std::move(folders)).first->second;
}

tagTreeNode* CNodeTreeModel::NodeAt(const QModelIndex& index) const
{
    // An index of another model, such as the listing table, carries a pointer of that model's own,
    // so it is refused before the cast.
    return index.isValid() && index.model() == this ? static_cast<tagTreeNode*>(index.internalPointer()) : nullptr;
}

QModelIndex CNodeTreeModel::IndexOf(const tagTreeNode* folder) const
{
    if (folder == nullptr || m_pRoot == nullptr)
        return QModelIndex();
    if (folder == m_pRoot)
        return createIndex(0, 0, m_pRoot);
    auto found = m_RowOf.find(folder);
    if (found == m_RowOf.end() && m_pTree != nullptr) {
        // Its parent's folders were never listed: list them now.
        FolderChildren(m_pTree->GetParent(folder));
        found = m_RowOf.find(folder);
    }
    // Files and nodes without a record are not entered in m_RowOf, so they get no index here.
    if (found == m_RowOf.end())
        return QModelIndex();
    return createIndex(found->second, 0, const_cast<tagTreeNode*>(folder));
}

std::vector<tagTreeNode*> CNodeTreeModel::FoldersInPreOrder() const
{
    std::vector<tagTreeNode*> folders;
    if (m_pRoot == nullptr)
        return folders;
    std::vector<tagTreeNode*> pending{m_pRoot};
    // As with the sibling walks, the limit ends the search if the links form a loop.
    const size_t limit = m_pTree != nullptr ? m_pTree->GetNodeCount() + size_t{1} : size_t{1};
    while (!pending.empty() && folders.size() < limit) {
        tagTreeNode* node = pending.back();
        pending.pop_back();
        folders.push_back(node);
        const std::vector<tagTreeNode*>& children = FolderChildren(node);
        // Pushed in reverse so that the first child is popped first. For a root with A and B,
        // where A contains A1, the stack holds B, A after the root; A is taken and pushes A1,
        // giving root, A, A1, B. The walk asks for the children of every folder it visits and so
        // fills the cache for them.
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return folders;
}

void CNodeTreeModel::SetOpen(const QModelIndex& index, bool open)
{
    tagTreeNode* node = NodeAt(index);
    // The root is not recorded: data() gives it an icon of its own, and AnnounceChecks treats it
    // as open.
    if (node == nullptr || node == m_pRoot || index.column() != 0)
        return;
    if (open)
        m_Open.insert(node);
    else
        m_Open.erase(node);
    emit dataChanged(index, index, {Qt::DecorationRole});
}

void CNodeTreeModel::ListFolder(tagTreeNode* folder)
{
    // Old rows go and new ones come as two separate changes. An empty listing skips the signals,
    // since its last row would be -1, which is no valid range for Qt.
    if (!m_Rows.empty()) {
        beginRemoveRows(ListingRoot(), 0, ListedCount() - 1);
        m_Rows = std::vector<tagTreeNode*>();
        endRemoveRows();
    }
    // Cleared only after endRemoveRows: the table recognises the removal by the listing root,
    // which needs m_pListed.
    m_pListed = nullptr;
    m_SortDirections.assign(kColumnCount, -1);
    m_nArrowColumn = -1;
    emit SortChanged();
    const QModelIndex at = IndexOf(folder);
    if (!at.isValid() || m_pTree == nullptr)
        return;
    // Set before beginInsertRows for the same reason. A folder's row is settled once its parent's
    // children are cached and changes only with a Reset, which also ends the listing, so the row
    // can be kept for ListingRoot.
    m_pListed = folder;
    m_nListedRow = at.row();
    std::vector<tagTreeNode*> files;
    uint64_t budget = static_cast<uint64_t>(m_pTree->GetNodeCount()) + 1;
    for (tagTreeNode* c = m_pTree->GetFirstChild(folder); c != nullptr && budget-- > 0;
         c = m_pTree->GetNextSibling(c)) {
        if (IsListedFile(c))
            files.push_back(c);
    }
    if (files.empty())
        return;
    beginInsertRows(ListingRoot(), 0, static_cast<int>(files.size()) - 1);
    m_Rows = std::move(files);
    endInsertRows();
}

tagTreeNode* CNodeTreeModel::ListedNode(int row) const
{
    return row >= 0 && row < ListedCount() ? m_Rows[static_cast<size_t>(row)] : nullptr;
}

QModelIndex CNodeTreeModel::ListingRoot() const
{
    // Holds the same node pointer as the folder's index in the tree; the column is what marks it
    // as the parent of the files and not of the subfolders.
    return m_pListed != nullptr ? createIndex(m_nListedRow, kListingColumn, m_pListed) : QModelIndex();
}

bool CNodeTreeModel::IsListingRoot(const QModelIndex& index) const
{
    return m_pListed != nullptr && index.column() == kListingColumn && NodeAt(index) == m_pListed;
}

int CNodeTreeModel::GetSortDirection(int column) const
{
    return column >= 0 && column < kColumnCount ? m_SortDirections[static_cast<size_t>(column)] : -1;
}

void CNodeTreeModel::SortByColumn(int column)
{
    if (column < 0 || column >= kColumnCount)
        return;
    // An unsorted column (-1) and a descending one (0) become ascending, an ascending one (1)
    // descending.
    const int direction = GetSortDirection(column);
    SortListing(column, direction == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void CNodeTreeModel::SortListing(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= kColumnCount)
        return;
    const bool ascending = order == Qt::AscendingOrder;
    // The direction and arrow are set even when there are no rows to sort; the next ListFolder
    // clears them.
    m_SortDirections[static_cast<size_t>(column)] = ascending ? 1 : 0;
    m_nArrowColumn = column;
    emit SortChanged();
    if (m_Rows.empty())
        return;
    // Naming the listing root as the only parent tells views that the folders keep their layout,
    // and lets the table recognise the change as its own.
    const QList<QPersistentModelIndex> parents{QPersistentModelIndex(ListingRoot())};
    emit layoutAboutToBeChanged(parents);
    SortRows(column, ascending);
    emit layoutChanged(parents);
}

void CNodeTreeModel::SortRows(int column, bool ascending)
{
    // Linear-log in the rows; equal rows keep their order.
    std::vector<tagSortKey> keys;
    keys.reserve(m_Rows.size());
    for (tagTreeNode* node : m_Rows)
        keys.push_back(MakeKey(node, column));
    const bool upper = column == 2;
    auto compare = [upper](const tagSortKey& a, const tagSortKey& b) {
        if (a.u64Head != b.u64Head)
            return a.u64Head < b.u64Head ? -1 : 1;
        // Reached only with equal heads. "document1" and "document2" share the head "document" and
        // are told apart by the tails "1" and "2"; equal texts of up to eight bytes have empty
        // tails and compare as 0.
        return upper ? CompareUpper(a.Tail, b.Tail) : a.Tail.compare(b.Tail) < 0 ? -1 : (a.Tail == b.Tail ? 0 : 1);
    };
    std::stable_sort(keys.begin(), keys.end(), [&](const tagSortKey& a, const tagSortKey& b) {
        const int c = compare(a, b);
        // Descending order turns the comparison round instead of reversing the result, so equal
        // rows keep their order both ways. Sorting by name and then by type therefore leaves the
        // names in order within each type.
        return ascending ? c < 0 : c > 0;
    });
    for (size_t i = 0; i < keys.size(); ++i)
        m_Rows[i] = keys[i].pNode;
}

bool CNodeTreeModel::ToggleFolder(tagTreeNode* folder)
{
    if (m_pTree == nullptr || folder == nullptr)
        return false;
    // Any state other than kCheckChecked asks for a check, so a mixed folder is checked first and
    // cleared by the next toggle.
    m_pTree->SetCheck(folder, folder->GetCheckState() != kCheckChecked);
    AnnounceChecks(folder, true);
    return true;
}

bool CNodeTreeModel::ToggleListed(const std::vector<int>& rows)
{
    if (m_pTree == nullptr)
        return false;
    bool changed = false;
    // Each row is toggled by its own state, not set to a common one, so a row given twice is
    // toggled twice. Rows outside the listing are skipped.
    for (int row : rows) {
        if (tagTreeNode* node = ListedNode(row)) {
            m_pTree->SetCheck(node, node->GetCheckState() != kCheckChecked);
            changed = true;
        }
    }
    // One announcement after the loop covers all the rows, where one per row would repeat the walk
    // up to the root.
    if (changed)
        AnnounceChecks(m_pListed, false);
    return changed;
}

void CNodeTreeModel::AnnounceChecks(const tagTreeNode* folder, bool below)
{
    if (m_pTree == nullptr || folder == nullptr)
        return;
    // The folder and its ancestors.
    uint64_t budget = static_cast<uint64_t>(m_pTree->GetNodeCount()) + 1;
    // Stops at the model's root, since nodes above it have no index, and the budget ends the walk
    // if the parent links form a loop.
    for (const tagTreeNode* up = folder; up != nullptr && budget-- > 0;
         up = up == m_pRoot ? nullptr : m_pTree->GetParent(up)) {
        const QModelIndex at = IndexOf(up);
        if (at.isValid())
            emit dataChanged(at, at);
    }
    // The rows of the open folders below it: those of a closed folder are read again when it opens.
    std::vector<const tagTreeNode*> pending;
    if (below)
        pending.push_back(folder);
    budget = static_cast<uint64_t>(m_pTree->GetNodeCount()) + 1;
    while (!pending.empty() && budget-- > 0) {
        const tagTreeNode* open = pending.back();
        pending.pop_back();
        auto found = m_Children.find(open);
        // Folders that were never read or have no subfolders have no rows to announce. The root
        // counts as open although m_Open does not hold it.
        if (found == m_Children.end() || found->second.empty() || (open != m_pRoot && m_Open.count(open) == 0))
            continue;
        const QModelIndex parent = IndexOf(open);
        // One signal covers all the subfolders of a parent, in column 0, where the check icon is
        // drawn.
        emit dataChanged(index(0, 0, parent), index(static_cast<int>(found->second.size()) - 1, 0, parent));
        pending.insert(pending.end(), found->second.begin(), found->second.end());
    }
    // The listed rows are announced whichever folder was toggled, without testing whether they lie
    // below it.
    if (!m_Rows.empty()) {
        const QModelIndex root = ListingRoot();
        emit dataChanged(index(0, 0, root), index(ListedCount() - 1, 0, root));
    }
    emit ChecksChanged();
}

QModelIndex CNodeTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    // The parent decides which rows are meant: none gives the single root row, the listing root
    // gives the files, and a folder's column 0 gives its subfolders. A listed folder with 2
    // subfolders and 5 files thus has 2 rows under one index and 5 under the other. rowCount and
    // columnCount have to make the same distinction.
    if (row < 0 || column < 0 || m_pRoot == nullptr)
        return QModelIndex();
    if (!parent.isValid())
        return row == 0 && column < kFolderColumns ? createIndex(0, column, m_pRoot) : QModelIndex();
    tagTreeNode* node = NodeAt(parent);
    if (IsListingRoot(parent)) {
        if (row >= ListedCount() || column >= kColumnCount)
            return QModelIndex();
        return createIndex(row, column, m_Rows[static_cast<size_t>(row)]);
    }
    if (parent.column() != 0 || column >= kFolderColumns || (node != m_pRoot && !IsFolderNode(node)))
        return QModelIndex();
    const std::vector<tagTreeNode*>& children = FolderChildren(node);
    if (static_cast<size_t>(row) >= children.size())
        return QModelIndex();
    return createIndex(row, column, children[static_cast<size_t>(row)]);
}

QModelIndex CNodeTreeModel::parent(const QModelIndex& child) const
{
    tagTreeNode* node = NodeAt(child);
    if (node == nullptr || node == m_pRoot || m_pTree == nullptr)
        return QModelIndex();
    // A file index kept from an earlier listing gets no parent, instead of seeming to belong to
    // the folder listed now.
    if (!IsFolderNode(node))  // a row of the listing
        return m_pTree->GetParent(node) == m_pListed ? ListingRoot() : QModelIndex();
    return IndexOf(m_pTree->GetParent(node));
}

int CNodeTreeModel::rowCount(const QModelIndex& parent) const
{
    if (m_pRoot == nullptr)
        return 0;
    if (!parent.isValid())
        return 1;
    if (IsListingRoot(parent))
        return ListedCount();
    tagTreeNode* node = NodeAt(parent);
    if (parent.column() != 0 || (node != m_pRoot && !IsFolderNode(node)))
        return 0;
    // Asking for the count is enough to make FolderChildren read and sort this folder.
    return static_cast<int>(FolderChildren(node).size());
}

int CNodeTreeModel::columnCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return kFolderColumns;
    if (IsListingRoot(parent))
        return kColumnCount;
    tagTreeNode* node = NodeAt(parent);
    return parent.column() == 0 && (node == m_pRoot || IsFolderNode(node)) ? kFolderColumns : 0;
}

QVariant CNodeTreeModel::data(const QModelIndex& index, int role) const
{
    tagTreeNode* node = NodeAt(index);
    if (node == nullptr)
        return QVariant();
    // Answered before the columns are told apart, so the delegate can get the node from any cell.
    if (role == kNodeRole)
        return QVariant::fromValue(static_cast<void*>(node));
    if (node == m_pRoot || IsFolderNode(node)) {
        // The second folder column exists but has no text or icon.
        if (index.column() != 0)
            return QVariant();
        switch (role) {
        case Qt::DisplayRole: return QString::fromUtf8(NameOf(node));
        case Qt::DecorationRole: return FolderImage(node == m_pRoot ? 0 : (m_Open.count(node) != 0 ? 2 : 1));
        default: return QVariant();
        }
    }
    switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(CellText(node, index.column()));
    case Qt::DecorationRole:
        if (index.column() != 0)
            return QVariant();
        return CShareImageList::GetImageList().Icon(GetFileIconIndex(node));
    // The column needs no check, because index() makes file indexes only for columns below
    // kColumnCount.
    case Qt::TextAlignmentRole: return QVariant::fromValue(kAlignments[index.column()] | Qt::AlignVCenter);
    default: return QVariant();
    }
}

std::string CNodeTreeModel::FormatAttributes(uint16_t attributes)
{
    struct tagLetter {
        char letter;
        uint16_t bit;
    };
    static constexpr tagLetter kLetters[] = {{'a', 0x20}, {'c', 0x800}, {'d', 0x10}, {'e', 0x40},
                                             {'h', 0x02}, {'r', 0x01},  {'s', 0x04}};
    std::string text;
    // Each attribute keeps its place whether set or not: 0x21 gives "a____r_". MakeKey relies on
    // the text staying within eight characters.
    for (const tagLetter& l : kLetters)
        text.push_back((attributes & l.bit) != 0 ? l.letter : '_');
    return text;
}

std::string CNodeTreeModel::FormatNodeTime(uint64_t fileTime)
{
    plat::CalendarTime t = plat::FileTimeToCalendar(fileTime);
    // Numbers are not padded, so a time may read "2024-3-5 9:7:2". Such texts would not sort by
    // time, and MakeKey uses the raw values instead.
    return std::to_string(t.year) + "-" + std::to_string(t.month) + "-" + std::to_string(t.day) + " " +
           std::to_string(t.hour) + ":" + std::to_string(t.minute) + ":" + std::to_string(t.second);
}

std::string CNodeTreeModel::TypeText(const char* name)
{
    // CellText passes the name on without a check, and strrchr must not be given null.
    if (name == nullptr)
        return std::string();
    std::string type(ExtensionOf(name));
    for (char& c : type)
        c = AsciiUpper(c);
    return type;
}

std::string CNodeTreeModel::CellText(const tagTreeNode* node, int column)
{
    const tagFileNode* r = node != nullptr ? node->pRecord : nullptr;
    if (r == nullptr)
        return std::string();
    switch (column) {
    case 0: return (r->u16FieldMask & kFieldName) != 0 && r->pName != nullptr ? std::string(r->pName) : std::string();
    // A missing size gives an empty cell, which keeps it apart from a known size of 0.
    case 1: return (r->u16FieldMask & kFieldSize) != 0 ? FormatSize(static_cast<int64_t>(r->u64Size)) : std::string();
    case 2: return TypeText(r->pName);
    case 3:
        // A time of 0 counts as not set even when its mask bit is on, so the cell stays empty
        // instead of showing a meaningless date.
        return (r->u16FieldMask & kFieldCreated) != 0 && r->u64Created != 0 ? FormatNodeTime(r->u64Created)
                                                                            : std::string();
    case 4:
        return (r->u16FieldMask & kFieldModified) != 0 && r->u64Modified != 0 ? FormatNodeTime(r->u64Modified)
                                                                              : std::string();
    case 5: return (r->u16FieldMask & kFieldAttributes) != 0 ? FormatAttributes(r->u16Attributes) : std::string();
    default: return std::string();
    }
}
