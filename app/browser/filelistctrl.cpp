#include "app/browser/filelistctrl.h"

#include "app/controls/coolheaderctrl.h"
#include "app/browser/filetreectrl.h"
#include "app/browser/nodeitemdelegate.h"
#include "app/browser/shareimagelist.h"
#include "app/controls/wndmessage.h"
#include "kernel/fs/knodetree.h"
#include "kernel/base/namehelpers.h"
#include "platform/stringtable.h"
#include "platform/timeconv.h"
#include "resources/stringids.h"

#include <QAbstractTableModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kArrowBitmap = 166;
constexpr int kArrowCell = 15;
const QColor kArrowBackground(192, 208, 236);

struct tagColumn {
    Qt::Alignment alignment;
    int width;
};
constexpr tagColumn kColumns[CFileListCtrl::kColumnCount] = {
    {Qt::AlignLeft, 200}, {Qt::AlignRight, 100}, {Qt::AlignHCenter, 70},
    {Qt::AlignLeft, 150}, {Qt::AlignLeft, 150},  {Qt::AlignLeft, 100},
};

QPixmap ArrowBitmap(int cell)
{
    QPixmap bitmap(kArrowCell, kArrowCell);
    bitmap.fill(kArrowBackground);
    QPainter painter(&bitmap);
    painter.drawPixmap(0, 0, LoadMaskedCell(kArrowBitmap, cell, kArrowCell));
    return bitmap;
}

const char* NameOf(const tagTreeNode* node)
{
    return node != nullptr && node->pRecord != nullptr && node->pRecord->pName != nullptr ? node->pRecord->pName : "";
}

// The extension of a name: the bytes after its last '.', or none.
std::string_view ExtensionOf(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    return dot != nullptr ? std::string_view(dot + 1) : std::string_view();
}

char AsciiUpper(char c)
{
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
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

// The rows of the list as a table: the count is the one last told by UpdateItemCount.
class CFileListModel : public QAbstractTableModel {
public:
    explicit CFileListModel(CFileListCtrl* list) : QAbstractTableModel(list), m_pList(list) {}

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_nCount; }
    int columnCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : CFileListCtrl::kColumnCount;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        const tagTreeNode* node = m_pList->GetRowNode(index.row());
        switch (role) {
        case Qt::DisplayRole:
            return node != nullptr ? QString::fromStdString(CFileListCtrl::GetCellText(node, index.column()))
                                   : QString();
        case Qt::DecorationRole:
            if (index.column() != 0)
                return QVariant();
            return CShareImageList::GetImageList().Icon(GetFileIconIndex(node));
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(kColumns[index.column()].alignment | Qt::AlignVCenter);
        case kNodeRole: return QVariant::fromValue(static_cast<void*>(const_cast<tagTreeNode*>(node)));
        default: return QVariant();
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= CFileListCtrl::kColumnCount)
            return QVariant();
        switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(plat::LoadString(kIdsFileListFirstColumn + section));
        case Qt::TextAlignmentRole: return QVariant::fromValue(kColumns[section].alignment | Qt::AlignVCenter);
        case Qt::DecorationRole:
            if (section == m_pList->GetArrowColumn())
                return m_pList->GetArrowBitmap(m_pList->GetSortDirection(section) == 1);
            return QVariant();
        default: return QVariant();
        }
    }

    void SetCount(int count)
    {
        beginResetModel();
        m_nCount = count;
        endResetModel();
    }
    void RowsMoved()
    {
        emit layoutAboutToBeChanged();
        emit layoutChanged();
    }
    void HeaderChanged() { emit headerDataChanged(Qt::Horizontal, 0, CFileListCtrl::kColumnCount - 1); }

private:
    CFileListCtrl* m_pList;
    int m_nCount = 0;
};

CFileListCtrl::CFileListCtrl(QWidget* parent)
    : QTreeView(parent), m_pModel(new CFileListModel(this)), m_SortDirections(kColumnCount, -1),
      m_UpArrow(ArrowBitmap(1)), m_DownArrow(ArrowBitmap(0))
{
    auto* header = new CCoolHeaderCtrl(this);
    setHeader(header);
    setModel(m_pModel);
    setItemDelegate(new CNodeItemDelegate(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIconSize(QSize(CNodeItemDelegate::kIconSize, CNodeItemDelegate::kIconSize));
    setSortingEnabled(false);
    header->setSectionsClickable(true);
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    for (int c = 0; c < kColumnCount; ++c)
        header->resizeSection(c, kColumns[c].width);
    connect(header, &QHeaderView::sectionClicked, this, [this](int column) { OnColumnClick(column); });
}

CFileListCtrl::~CFileListCtrl() = default;

void CFileListCtrl::ResetContent()
{
    m_Rows.clear();
    m_Rows.shrink_to_fit();
    m_SortDirections.assign(kColumnCount, -1);
    m_nSortColumn = -1;
    m_nArrowColumn = -1;
    m_pModel->HeaderChanged();
}

void CFileListCtrl::AddRow(tagTreeNode* node)
{
    m_Rows.push_back(node);
}

void CFileListCtrl::UpdateItemCount()
{
    m_pModel->SetCount(GetRowCount());
}

tagTreeNode* CFileListCtrl::GetRowNode(int row) const
{
    return row >= 0 && row < GetRowCount() ? m_Rows[static_cast<size_t>(row)] : nullptr;
}

int CFileListCtrl::GetSortDirection(int column) const
{
    return column >= 0 && column < kColumnCount ? m_SortDirections[static_cast<size_t>(column)] : -1;
}

void CFileListCtrl::OnColumnClick(int column)
{
    if (column < 0 || column >= kColumnCount)
        return;
    int& direction = m_SortDirections[static_cast<size_t>(column)];
    direction = direction == -1 ? 1 : (direction == 1 ? 0 : 1);
    m_nArrowColumn = column;
    m_pModel->HeaderChanged();
    m_nSortColumn = column;
    SortRows(column, direction == 1);
    if (!m_Rows.empty()) {
        m_pModel->RowsMoved();
        viewport()->update();
    }
    m_nSortColumn = -1;
}

namespace {

// A row's sort key: numbers whole in the first field; texts by their first eight bytes there (big-endian, zero
// padded, so that the numbers order like the bytes) and the rest of the text in the second. Sorting the keys, not
// the rows, keeps the comparisons away from the records scattered in memory.
struct tagSortKey {
    uint64_t u64Head;
    std::string_view Tail;
    tagTreeNode* pNode;
};

uint64_t TextHead(std::string_view text, bool upper)
{
    uint64_t head = 0;
    for (size_t i = 0; i < 8; ++i) {
        const char c = i < text.size() ? (upper ? AsciiUpper(text[i]) : text[i]) : '\0';
        head = (head << 8) | static_cast<unsigned char>(c);
    }
    return head;
}

tagSortKey MakeKey(tagTreeNode* node, int column)
{
    static const tagFileNode kEmpty{};
    const tagFileNode* r = node != nullptr && node->pRecord != nullptr ? node->pRecord : &kEmpty;
    auto text = [&](std::string_view t, bool upper) {
        return tagSortKey{TextHead(t, upper), t.size() > 8 ? t.substr(8) : std::string_view(), node};
    };
    switch (column) {
    case 0: return text(NameOf(node), false);
    // Sizes as signed numbers: flipping the sign bit orders them as unsigned ones.
    case 1: return {r->u64Size ^ (uint64_t{1} << 63), {}, node};
    case 2: return text(ExtensionOf(NameOf(node)), true);
    case 3: return {r->u64Created, {}, node};
    case 4: return {r->u64Modified, {}, node};
    case 5: return {TextHead(CFileListCtrl::FormatAttributes(r->u16Attributes), false), {}, node};
    default: return {0, {}, node};
    }
}

}  // namespace

void CFileListCtrl::SortRows(int column, bool ascending)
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
        return upper ? CompareUpper(a.Tail, b.Tail) : a.Tail.compare(b.Tail) < 0 ? -1 : (a.Tail == b.Tail ? 0 : 1);
    };
    std::stable_sort(keys.begin(), keys.end(), [&](const tagSortKey& a, const tagSortKey& b) {
        const int c = compare(a, b);
        return ascending ? c < 0 : c > 0;
    });
    for (size_t i = 0; i < keys.size(); ++i)
        m_Rows[i] = keys[i].pNode;
}

std::vector<int> CFileListCtrl::GetSelectedRows() const
{
    std::vector<int> rows;
    if (selectionModel() == nullptr)
        return rows;
    // Ranges, not one index per row, so that a selection of millions of rows stays cheap.
    std::vector<std::pair<int, int>> ranges;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        ranges.emplace_back(range.top(), range.bottom());
    std::sort(ranges.begin(), ranges.end());
    int next = 0;
    for (const auto& [top, bottom] : ranges) {
        for (int row = std::max(top, next); row <= bottom; ++row)
            rows.push_back(row);
        next = std::max(next, bottom + 1);
    }
    return rows;
}

int CFileListCtrl::GetFirstSelectedRow() const
{
    if (selectionModel() == nullptr)
        return -1;
    int first = -1;
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        if (first < 0 || range.top() < first)
            first = range.top();
    }
    return first;
}

void CFileListCtrl::SelectOnlyRow(int row)
{
    QModelIndex index = m_pModel->index(row, 0);
    if (!index.isValid())
        return;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index, QAbstractItemView::PositionAtTop);
}

void CFileListCtrl::NotifyCheckChanged(bool deep)
{
    viewport()->update();
    if (m_pTreeCtrl != nullptr)
        m_pTreeCtrl->RefreshStates(m_pTreeCtrl->currentIndex(), deep);
    PostWndMessage(parentWidget(), WM_FILELIST_CHECKCHANGED, 0, 0);
}

bool CFileListCtrl::ToggleCheckAt(const QPoint& point)
{
    QModelIndex index = indexAt(point);
    if (!index.isValid())
        return false;
    // The row's bounds start at the first column's left edge; the check icon is its first 16 px.
    QRect row = visualRect(m_pModel->index(index.row(), 0));
    if (!CNodeItemDelegate::CheckRect(row).contains(point))
        return false;
    tagTreeNode* node = GetRowNode(index.row());
    if (m_pNodeTree == nullptr || node == nullptr)
        return false;
    m_pNodeTree->SetCheck(node, node->GetCheckState() != kCheckChecked);
    viewport()->update();
    PostWndMessage(parentWidget(), WM_FILELIST_CHECKCHANGED, 0, 0);
    if (m_pTreeCtrl != nullptr && m_pTreeCtrl->currentIndex().isValid())
        m_pTreeCtrl->RefreshStates(m_pTreeCtrl->currentIndex(), false);
    return true;
}

bool CFileListCtrl::ToggleSelectedRows()
{
    if (m_pNodeTree == nullptr)
        return false;
    bool changed = false;
    for (int row : GetSelectedRows()) {
        if (tagTreeNode* node = GetRowNode(row)) {
            m_pNodeTree->SetCheck(node, node->GetCheckState() != kCheckChecked);
            changed = true;
        }
    }
    return changed;
}

void CFileListCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        ToggleCheckAt(event->position().toPoint());
    QTreeView::mousePressEvent(event);
    if (event->button() == Qt::RightButton)
        PostWndMessage(parentWidget(), WM_FILELIST_CONTEXTMENU, 0, 0);
}

void CFileListCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click is a second click; the view's own double-click handling does not run.
    if (event->button() == Qt::LeftButton) {
        QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->scenePosition(),
                          event->globalPosition(), event->button(), event->buttons(), event->modifiers());
        mousePressEvent(&press);
    }
}

void CFileListCtrl::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space) {
        if (ToggleSelectedRows() && m_pTreeCtrl != nullptr)
            NotifyCheckChanged(true);
        return;
    }
    QTreeView::keyPressEvent(event);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        PostWndMessage(parentWidget(), WM_TOGGLE_PREVIEWER, 0, 0);
}

void CFileListCtrl::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTreeView::currentChanged(current, previous);
    if (current.isValid() && current.row() >= 0)
        PostWndMessage(parentWidget(), WM_PREVIEW_ITEM, static_cast<uintptr_t>(current.row()), 0);
}

std::string CFileListCtrl::FormatAttributes(uint16_t attributes)
{
    struct tagLetter {
        char letter;
        uint16_t bit;
    };
    static constexpr tagLetter kLetters[] = {{'a', 0x20}, {'c', 0x800}, {'d', 0x10}, {'e', 0x40},
                                             {'h', 0x02}, {'r', 0x01},  {'s', 0x04}};
    std::string text;
    for (const tagLetter& l : kLetters)
        text.push_back((attributes & l.bit) != 0 ? l.letter : '_');
    return text;
}

std::string CFileListCtrl::FormatNodeTime(uint64_t fileTime)
{
    plat::CalendarTime t = plat::FileTimeToCalendar(fileTime);
    return std::to_string(t.year) + "-" + std::to_string(t.month) + "-" + std::to_string(t.day) + " " +
           std::to_string(t.hour) + ":" + std::to_string(t.minute) + ":" + std::to_string(t.second);
}

std::string CFileListCtrl::TypeText(const char* name)
{
    if (name == nullptr)
        return std::string();
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr)
        return std::string();
    std::string type(dot + 1);
    for (char& c : type)
        c = AsciiUpper(c);
    return type;
}

std::string CFileListCtrl::GetCellText(const tagTreeNode* node, int column)
{
    const tagFileNode* r = node != nullptr ? node->pRecord : nullptr;
    if (r == nullptr)
        return std::string();
    switch (column) {
    case 0: return (r->u16FieldMask & kFieldName) != 0 && r->pName != nullptr ? std::string(r->pName) : std::string();
    case 1: return (r->u16FieldMask & kFieldSize) != 0 ? FormatSize(static_cast<int64_t>(r->u64Size)) : std::string();
    case 2: return TypeText(r->pName);
    case 3:
        return (r->u16FieldMask & kFieldCreated) != 0 && r->u64Created != 0 ? FormatNodeTime(r->u64Created)
                                                                            : std::string();
    case 4:
        return (r->u16FieldMask & kFieldModified) != 0 && r->u64Modified != 0 ? FormatNodeTime(r->u64Modified)
                                                                              : std::string();
    case 5: return (r->u16FieldMask & kFieldAttributes) != 0 ? FormatAttributes(r->u16Attributes) : std::string();
    default: return std::string();
    }
}
