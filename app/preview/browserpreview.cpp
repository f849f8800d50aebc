/*
 * Connects the file browser to the real preview panel and dialogs, or to whatever has been set in
 * their place. CreatePreviewPanel makes a new panel at each call, through the factory if one is
 * set, while PreviewDialogs hands out the shared object in use. The dialogs themselves live only
 * for the length of one call.
 */
#include "app/preview/browserpreview.h"

#include "app/preview/previewerpanel.h"
#include "app/preview/previewimagedlg.h"
#include "app/preview/previewtextdlg.h"
#include "app/preview/previewvideoaudiodlg.h"
#include "app/controls/seam.h"

#include <functional>

namespace {

// The quick previewer's panel.
class CPreviewerPanelSeam : public IPreviewPanel {
public:
    // The panel is a member and also a Qt child of the parent, so this object must be destroyed
    // before the parent, which would otherwise delete the member itself.
    explicit CPreviewerPanelSeam(QWidget* parent) : m_panel(parent) {}

    QWidget* GetWnd() override { return &m_panel; }
    int GetHeaderHeight() override { return CPreviewerPanel::GetHeaderHeight(); }
    bool IsCollapsed() override { return m_panel.IsCollapsed(); }
    void Collapse() override { m_panel.Collapse(); }
    void Expand() override { m_panel.Expand(); }
    void Preview(IFileSystem* reader, const tagFileNode* record) override
    {
        m_panel.GetQuickPreviewer()->Preview(reader, record);
    }
    void Reset() override { m_panel.GetQuickPreviewer()->Reset(); }

private:
    CPreviewerPanel m_panel;
};

// The three preview dialogs, each run modally over the owner.
class CPreviewDialogs : public IPreviewDialogs {
public:
    void ViewAsText(QWidget* owner, IOutStream* stream) override
    {
        CPreviewTextDlg dialog(owner);
        // The dialog gets the stream before it runs, and the stream must stay alive until DoModal
        // returns.
        dialog.SetStream(stream);
        dialog.DoModal();
    }
    bool ViewAsImage(QWidget* owner, IOutStream* stream) override
    {
        CPreviewImageDlg dialog(owner);
        // Loading comes before DoModal, so data that is no image ends here without a window
        // appearing and the caller can choose another view.
        if (!dialog.LoadImage(stream))
            return false;
        dialog.DoModal();
        return true;
    }
    void ViewAsVideoAudio(QWidget* owner, const std::string& path) override
    {
        CPreviewVideoAudioDlg dialog(owner);
        dialog.SetFilePath(path);
        dialog.DoModal();
    }
};

// A static inside a function is built at its first use, so the factory can be set or read from
// other static initialisers without depending on their order.
std::function<std::unique_ptr<IPreviewPanel>(QWidget*)>& PanelFactory()
{
    static std::function<std::unique_ptr<IPreviewPanel>(QWidget*)> factory;
    return factory;
}

}  // namespace

std::unique_ptr<IPreviewPanel> CreatePreviewPanel(QWidget* browser)
{
    // An empty std::function tests false, and calling it would throw, so the test both selects the
    // default panel and guards the call.
    if (PanelFactory())
        return PanelFactory()(browser);
    return std::make_unique<CPreviewerPanelSeam>(browser);
}

void SetPreviewPanelFactory(std::function<std::unique_ptr<IPreviewPanel>(QWidget*)> factory)
{
    // Only panels created later are affected; those already handed out stay as they are.
    PanelFactory() = std::move(factory);
}

IPreviewDialogs& PreviewDialogs()
{
    return CSeam<IPreviewDialogs, CPreviewDialogs>::Get();
}

void SetPreviewDialogs(IPreviewDialogs* dialogs)
{
    CSeam<IPreviewDialogs, CPreviewDialogs>::Replace(dialogs);
}
