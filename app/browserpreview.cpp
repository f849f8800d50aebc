/*
 * Supplies the browser's preview panel and preview dialogs, both replaceable from outside.
 * CreatePreviewPanel asks the factory when one is set, and otherwise makes a simple panel that
 * draws a header strip and toggles when the strip is clicked. That panel reports its state to its
 * parent by a posted message and shows no file contents. The default dialogs only write debug
 * traces. A factory has to be set before the panel is created, since an existing panel is not
 * exchanged.
 */
#include "app/browserpreview.h"

#include "app/seam.h"
#include "app/wndmessage.h"
#include "kernel/debugtrace.h"

#include <QMouseEvent>
#include <QPainter>

#include <functional>

namespace {

constexpr int kHeaderHeight = 16;

// The panel's header strip and an empty white area under it.
class CPanelStandIn : public QWidget, public IPreviewPanel {
public:
    // Without tracking, move events arrive only while a button is held, and the hover colour would
    // not follow the pointer.
    explicit CPanelStandIn(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

    QWidget* GetWnd() override { return this; }
    int GetHeaderHeight() override { return kHeaderHeight; }
    bool IsCollapsed() override { return m_bCollapsed; }
    void Collapse() override { SetCollapsed(true); }
    void Expand() override { SetCollapsed(false); }
    void Preview(IFileSystem*, const tagFileNode*) override {}
    void Reset() override {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect header(0, 0, width(), kHeaderHeight);
        painter.fillRect(rect(), Qt::white);
        painter.fillRect(header, m_bHover ? QColor(0, 0, 255) : QColor(68, 114, 173));
        painter.setPen(Qt::white);
        painter.drawText(header, Qt::AlignCenter | Qt::TextSingleLine,
                         m_bCollapsed ? tr("Click here to open 'Quick Previewer'")
                                      : tr("Click here to close 'Quick Previewer'"));
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        bool hover = event->position().y() < kHeaderHeight;
        // Repaints only when the pointer crosses the edge of the strip, not on each move.
        if (hover != m_bHover) {
            m_bHover = hover;
            update();
        }
    }
    void leaveEvent(QEvent*) override
    {
        // No move event follows once the pointer is outside, so the hover state has to be cleared
        // here.
        m_bHover = false;
        update();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && event->position().y() < kHeaderHeight)
            SetCollapsed(!m_bCollapsed);
    }

private:
    void SetCollapsed(bool collapsed)
    {
        m_bCollapsed = collapsed;
        update();
        // Sent on every call, even when the state stays the same; 1 means collapsed, 0 expanded.
        PostWndMessage(parentWidget(), WM_PREVIEWER_STATE, collapsed ? 1 : 0, 0);
    }

    bool m_bCollapsed = false;
    bool m_bHover = false;
};

class CDialogsStandIn : public IPreviewDialogs {
public:
    void ViewAsText(QWidget*, IOutStream*) override { DebugTrace("View as text\n"); }
    bool ViewAsImage(QWidget*, IOutStream*) override
    {
        DebugTrace("View as image\n");
        return true;
    }
    void ViewAsVideoAudio(QWidget*, const std::string&) override { DebugTrace("View as video/audio\n"); }
};

std::function<std::unique_ptr<IPreviewPanel>(QWidget*)>& PanelFactory()
{
    // Built on first use, so it is ready even during another file's static initialisation.
    static std::function<std::unique_ptr<IPreviewPanel>(QWidget*)> factory;
    return factory;
}

}  // namespace

std::unique_ptr<IPreviewPanel> CreatePreviewPanel(QWidget* browser)
{
    if (PanelFactory())
        return PanelFactory()(browser);
    // The panel has two owners, the browser as Qt parent and the returned pointer. The pointer
    // must be released first; the widget then leaves the browser's children by itself.
    return std::make_unique<CPanelStandIn>(browser);
}

void SetPreviewPanelFactory(std::function<std::unique_ptr<IPreviewPanel>(QWidget*)> factory)
{
    // An empty function brings the built-in panel back.
    PanelFactory() = std::move(factory);
}

IPreviewDialogs& PreviewDialogs()
{
    return CSeam<IPreviewDialogs, CDialogsStandIn>::Get();
}

void SetPreviewDialogs(IPreviewDialogs* dialogs)
{
    CSeam<IPreviewDialogs, CDialogsStandIn>::Replace(dialogs);
}
