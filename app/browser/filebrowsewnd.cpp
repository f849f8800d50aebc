/*
 * Arranges a folder tree, a file list and a preview panel in one window and lets the mouse move
 * the two borders between them. Two numbers, the tree width and the panel height, hold the
 * arrangement; dragging, fitting and panel changes alter them and then call Layout, which places
 * the children. Messages from the list and the panel arrive in customEvent, which either passes
 * them to the parent or turns them into preview actions.
 */
#include "app/browser/filebrowsewnd.h"

#include "app/preview/browserpreview.h"
#include "app/browser/foundfilesstate.h"
#include "app/controls/wndmessage.h"
#include "kernel/fs/knodetree.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {

// Between the tree and the list, and between the list and the panel.
constexpr int kGap = 3;
constexpr int kMinTreeWidth = 10;
constexpr int kMinAbovePanel = 30;
constexpr int kMinPanelHeight = 50;

}  // namespace

// The model is declared before the two views that take its address, so it is built first and
// destroyed last.
CFileBrowseWnd::CFileBrowseWnd(QWidget* parent)
    : QWidget(parent), m_wndTree(&m_Model, this), m_wndList(&m_Model, this), m_pPanel(CreatePreviewPanel(this))
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    // Without tracking, moves with no button held would not arrive, and the cursor could not
    // change over the gaps.
    setMouseTracking(true);
    setCursor(Qt::SizeHorCursor);
    connect(&m_Model, &CNodeTreeModel::ChecksChanged, this,
            [this] { PostWndMessage(parentWidget(), WM_FILELIST_CHECKCHANGED, 0, 0); });
    m_wndTree.setGeometry(0, 0, 1, 1);
    m_wndList.setGeometry(0, 0, 1, 1);
    m_pPanel->GetWnd()->setGeometry(0, 0, 1, 1);
    // The source is called for each preview, so a change of the active reader needs no notice
    // here.
    m_ReaderSource = [] { return FoundFilesState().GetActiveFileSystem(); };
}

CFileBrowseWnd::~CFileBrowseWnd() = default;

void CFileBrowseWnd::SetNodeTree(KNodeTree* tree)
{
    m_Model.SetNodeTree(tree);
}

QRect CFileBrowseWnd::Inner() const
{
    // Leaves one pixel on each side for the frame that paintEvent draws.
    return rect().adjusted(1, 1, -1, -1);
}

void CFileBrowseWnd::Layout()
{
    const QRect r = Inner();
    // Rectangles as left, top, right and bottom edges, the right and bottom ones exclusive.
    auto place = [](QWidget* w, int left, int top, int right, int bottom) {
        w->setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top));
    };
    // QRect::right() is the last pixel inside. For a window 800 wide the inner rectangle runs from
    // 1 to 798, and the exclusive edge is 799.
    const int r_right = r.right() + 1;
    const int r_bottom = r.bottom() + 1;
    place(&m_wndTree, r.left(), r.top(), m_nTreeWidth, r_bottom);
    place(&m_wndList, m_nTreeWidth + kGap, r.top(), r_right, r_bottom - m_nPanelHeight);
    place(m_pPanel->GetWnd(), m_nTreeWidth + kGap, r_bottom - m_nPanelHeight + kGap, r_right, r_bottom);
}

void CFileBrowseWnd::FitTreeWidth()
{
    m_wndTree.doItemsLayout();
    // The widest shown row with its indentation, the frame, and the vertical scroll bar's room.
    const int needed = m_wndTree.GetNamesWidth() + 2 * m_wndTree.frameWidth() +
                       m_wndTree.verticalScrollBar()->sizeHint().width() + 4;
    // Never below the initial width, because std::clamp needs low <= high: 400 pixels give 160,
    // raised to 180, while 1000 give 400.
    const int limit = std::max(kInitialTreeWidth, Inner().width() * 2 / 5);
    m_nTreeWidth = std::clamp(needed, kInitialTreeWidth, limit);
    Layout();
}

void CFileBrowseWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void CFileBrowseWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QColor(68, 114, 173));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CFileBrowseWnd::UpdateCursor(int x)
{
    if (x > m_nTreeWidth + 10)
        setCursor(m_pPanel->IsCollapsed() ? Qt::ArrowCursor : Qt::SizeVerCursor);
    else
        setCursor(Qt::SizeHorCursor);
}

void CFileBrowseWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_bDragging = true;
        // The children cover all but the frame and the gaps, so a press here is on a splitter.
        // With a tree width of 180, x = 182 drags the tree border (0) and x = 190 the panel border
        // (1).
        m_nDragMode = event->position().x() > m_nTreeWidth + kGap ? 1 : 0;
    }
    QWidget::mousePressEvent(event);
}

void CFileBrowseWnd::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    const int x = static_cast<int>(event->position().x());
    const int y = static_cast<int>(event->position().y());
    if (!m_bDragging || (event->buttons() & Qt::LeftButton) == 0) {
        UpdateCursor(x);
        return;
    }
    const QRect r = Inner();
    if (m_nDragMode == 1) {
        if (m_pPanel->IsCollapsed())
            return;
        // With an inner height of 500, y = 300 gives a panel of 200 and y = 10 is held at 470. At
        // y = 470 the panel would be under its minimum of 50, so the last height stays.
        if (y < kMinAbovePanel)
            m_nPanelHeight = r.height() - kMinAbovePanel;
        else if (y <= r.height() - kMinPanelHeight)
            m_nPanelHeight = r.height() - y;
    } else {
        if (x < kMinTreeWidth)
            m_nTreeWidth = kMinTreeWidth;
        else if (x <= r.right() + 1 - kMinTreeWidth)
            m_nTreeWidth = x;
    }
    Layout();
}

void CFileBrowseWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_bDragging) {
        m_bDragging = false;
        m_nDragMode = 0;
    }
    QWidget::mouseReleaseEvent(event);
}

void CFileBrowseWnd::OnPreviewerState(bool collapsed)
{
    if (collapsed) {
        // A collapsed panel still shows its header, so only that height remains.
        m_nPanelHeight = m_pPanel->GetHeaderHeight();
        m_pPanel->Reset();
    } else {
        m_nPanelHeight = kOpenPanelHeight;
    }
    Layout();
    if (!collapsed) {
        // Nothing was previewed while the panel was closed, so the selected row is loaded now,
        // after Layout has given the panel its size.
        const int row = m_wndList.GetFirstSelectedRow();
        if (row >= 0)
            OnPreviewItem(row);
    }
}

void CFileBrowseWnd::OnPreviewItem(int row)
{
    if (m_pPanel->IsCollapsed())
        return;
    tagTreeNode* node = m_wndList.GetRowNode(row);
    if (node == nullptr)
        return;
    m_pPanel->Preview(m_ReaderSource ? m_ReaderSource() : nullptr, node->pRecord);
}

void CFileBrowseWnd::customEvent(QEvent* event)
{
    const CWndMessage* message = CWndMessage::From(event);
    if (message == nullptr) {
        QWidget::customEvent(event);
        return;
    }
    switch (message->Message()) {
    case WM_FILELIST_CONTEXTMENU: PostWndMessage(parentWidget(), message->Message(), 0, 0); break;
    case WM_TOGGLE_PREVIEWER:
        // Only asks the panel to change; the new height is set when WM_PREVIEWER_STATE arrives.
        if (m_pPanel->IsCollapsed())
            m_pPanel->Expand();
        else
            m_pPanel->Collapse();
        break;
    case WM_PREVIEWER_STATE: OnPreviewerState(message->WParam() != 0); break;
    case WM_PREVIEW_ITEM: OnPreviewItem(static_cast<int>(message->WParam())); break;
    default: QWidget::customEvent(event); break;
    }
}
