// The working area of the found-files page: the folder tree on the left, the file list on the right and the
// quick-previewer panel under the list, with a splitter between tree and list and one above the panel that the
// mouse drags in the gaps between them. Tree and list are two views of one node-tree model, which the browser
// owns; it tells its parent when the model changed check marks, relays the list's messages, and opens, closes and
// feeds the previewer.
#pragma once

#include "app/browser/filelistctrl.h"
#include "app/browser/filetreectrl.h"
#include "app/browser/nodetreemodel.h"

#include <QWidget>

#include <functional>
#include <memory>

class IFileSystem;
class IPreviewPanel;
class KNodeTree;

class CFileBrowseWnd : public QWidget {
    Q_OBJECT
public:
    static constexpr int kInitialTreeWidth = 180;
    static constexpr int kOpenPanelHeight = 150;

    explicit CFileBrowseWnd(QWidget* parent = nullptr);
    ~CFileBrowseWnd() override;

    CFileTreeCtrl* GetFileTreeCtrl() { return &m_wndTree; }
    CFileListCtrl* GetFileListCtrl() { return &m_wndList; }
    IPreviewPanel* GetPreviewerPanel() { return m_pPanel.get(); }
    // The previewer inside the panel.
    IPreviewPanel* GetQuickPreviewer() { return m_pPanel.get(); }
    // The one model both views show.
    CNodeTreeModel* GetNodeModel() { return &m_Model; }
    // Hands the tree to the model of the list and the folder tree; it does not fill them.
    void SetNodeTree(KNodeTree* tree);
    // The reader whose records the previewer shows; by default the application state's active reader.
    void SetReaderSource(std::function<IFileSystem*()> source) { m_ReaderSource = std::move(source); }

    int GetTreeWidth() const { return m_nTreeWidth; }
    // Widens the tree pane to the names it shows now (never below the initial width, never beyond two fifths of
    // the window, so that the list keeps its room).
    void FitTreeWidth();
    int GetPanelHeight() const { return m_nPanelHeight; }
    int GetDragMode() const { return m_nDragMode; }

    // Places the three children by the tree width and the panel height.
    void Layout();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void customEvent(QEvent* event) override;

private:
    QRect Inner() const;
    void UpdateCursor(int x);
    void OnPreviewerState(bool collapsed);
    void OnPreviewItem(int row);

    CNodeTreeModel m_Model;
    CFileTreeCtrl m_wndTree;
    CFileListCtrl m_wndList;
    std::unique_ptr<IPreviewPanel> m_pPanel;
    int m_nTreeWidth = kInitialTreeWidth;
    int m_nPanelHeight = kOpenPanelHeight;
    int m_nDragMode = 0;
    bool m_bDragging = false;
    std::function<IFileSystem*()> m_ReaderSource;
};
