/*
 * Shows the files of one folder as rows and turns mouse and keyboard input into check toggles,
 * sorting and messages to the parent window. The rows, their order and the sort arrows belong to
 * the model, so most calls are passed straight on to it. The list itself keeps just the selection
 * and the current row. Opening the context menu and previewing are left to the parent, which is
 * told by posted messages.
 */
#include "app/browser/filelistctrl.h"

#include "app/browser/nodeitemdelegate.h"
#include "app/browser/nodetreemodel.h"
#include "app/controls/coolheaderctrl.h"
#include "app/controls/wndmessage.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

namespace {

constexpr int kColumnWidths[CNodeTreeModel::kColumnCount] = {200, 100, 70, 150, 150, 100};
// More changed rows than a view shows at once are repainted as a whole.
constexpr int kRowsMeasured = 256;

}  // namespace

CFileListCtrl::CFileListCtrl(CNodeTreeModel* model, QWidget* parent) : QTreeView(parent), m_pModel(model)
{
    auto* header = new CCoolHeaderCtrl(this);
    setHeader(header);
    setModel(m_pModel->Listing());
    setItemDelegate(new CNodeItemDelegate(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // Lets the view measure one row and take its height for the rest, which matters in very long
    // listings.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIconSize(QSize(CNodeItemDelegate::kIconSize, CNodeItemDelegate::kIconSize));
    // The view's own sorting stays off because the model sorts and tracks the directions; header
    // clicks go to OnColumnClick through the connection below.
    setSortingEnabled(false);
    header->setSectionsClickable(true);
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    for (int c = 0; c < CNodeTreeModel::kColumnCount; ++c)
        header->resizeSection(c, kColumnWidths[c]);
    connect(header, &QHeaderView::sectionClicked, this, [this](int column) { OnColumnClick(column); });
}

CFileListCtrl::~CFileListCtrl() = default;

KNodeTree* CFileListCtrl::GetNodeTree() const
{
    return m_pModel->GetNodeTree();
}

void CFileListCtrl::ResetContent()
{
    m_pModel->ClearListing();
}

tagTreeNode* CFileListCtrl::GetRowNode(int row) const
{
    return m_pModel->ListedNode(row);
}

int CFileListCtrl::GetRowCount() const
{
    return m_pModel->ListedCount();
}

void CFileListCtrl::OnColumnClick(int column)
{
    m_pModel->SortByColumn(column);
}

int CFileListCtrl::GetSortDirection(int column) const
{
    return m_pModel->GetSortDirection(column);
}

int CFileListCtrl::GetArrowColumn() const
{
    return m_pModel->GetArrowColumn();
}

const QPixmap& CFileListCtrl::GetArrowBitmap(bool up) const
{
    return CNodeTreeModel::ArrowBitmap(up);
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
    // Holds the first row not yet added, so overlapping ranges give no row twice: 2-5 and 4-7 give
    // 2 to 5, then 6 and 7.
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
    // Ranges come in no fixed order, so all are looked at; no row list is built for this.
    int first = -1;
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        if (first < 0 || range.top() < first)
            first = range.top();
    }
    return first;
}

void CFileListCtrl::SelectOnlyRow(int row)
{
    QModelIndex index = model()->index(row, 0);
    // A row the model has no index for leaves the selection as it was.
    if (!index.isValid())
        return;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index, QAbstractItemView::PositionAtTop);
}

bool CFileListCtrl::ToggleCheckAt(const QPoint& point)
{
    QModelIndex index = indexAt(point);
    if (!index.isValid())
        return false;
    // The row's bounds start at the first column's left edge; the check icon is its first 16 px.
    QRect row = visualRect(model()->index(index.row(), 0));
    if (!CNodeItemDelegate::CheckRect(row).contains(point))
        return false;
    return m_pModel->ToggleListed({index.row()});
}

bool CFileListCtrl::ToggleSelectedRows()
{
    return m_pModel->ToggleListed(GetSelectedRows());
}

void CFileListCtrl::mousePressEvent(QMouseEvent* event)
{
    // The check toggles first and the base class then handles the press as usual, so a click on
    // the icon also selects the row.
    if (event->button() == Qt::LeftButton)
        ToggleCheckAt(event->position().toPoint());
    QTreeView::mousePressEvent(event);
    // Posted after the base class has handled the press, so the selection is up to date when the
    // menu opens.
    if (event->button() == Qt::RightButton)
        PostWndMessage(parentWidget(), WM_FILELIST_CONTEXTMENU, 0, 0);
}

void CFileListCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click is a second click; the view's own double-click handling does not run.
    if (event->button() == Qt::LeftButton) {
        // The replayed press goes through the same path as a single click, so two quick clicks on
        // a check icon toggle it twice and leave it as it was.
        QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->scenePosition(),
                          event->globalPosition(), event->button(), event->buttons(), event->modifiers());
        mousePressEvent(&press);
    }
}

void CFileListCtrl::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space) {
        // The key stops here, since the base class would use Space to change the selection that
        // was just toggled.
        ToggleSelectedRows();
        return;
    }
    QTreeView::keyPressEvent(event);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        PostWndMessage(parentWidget(), WM_TOGGLE_PREVIEWER, 0, 0);
}

void CFileListCtrl::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTreeView::currentChanged(current, previous);
    // Mouse, keyboard and SelectOnlyRow all end up here when the current row changes, so this one
    // place keeps the preview in step. The row isn't negative, so the cast keeps its value.
    if (current.isValid() && current.row() >= 0)
        PostWndMessage(parentWidget(), WM_PREVIEW_ITEM, static_cast<uintptr_t>(current.row()), 0);
}


void CFileListCtrl::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    // The rows are of one height and never edited, so a change of many rows is a repaint of the rows shown; the
    // view's own handling would measure every changed row, a million of them after Space on a whole folder.
    if (topLeft.isValid() && bottomRight.isValid() && bottomRight.row() - topLeft.row() > kRowsMeasured) {
        viewport()->update();
        return;
    }
    QTreeView::dataChanged(topLeft, bottomRight, roles);
}
