// What the file browser and the found-files page use of the quick previewer (CPreviewerPanel with its
// CQuickPreviewer) and of the three preview dialogs, behind one narrow seam each, so that tests can put recorders
// in their place.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class IFileSystem;
class IOutStream;
struct tagFileNode;

// The collapsible panel under the file list with the previewer inside it. It posts WM_PREVIEWER_STATE (wParam 1
// collapsed, 0 open) to its parent whenever it opens or closes.
class IPreviewPanel {
public:
    virtual ~IPreviewPanel() = default;
    virtual QWidget* GetWnd() = 0;
    virtual int GetHeaderHeight() = 0;
    virtual bool IsCollapsed() = 0;
    virtual void Collapse() = 0;
    virtual void Expand() = 0;
    // The previewer inside: show the record, or empty it.
    virtual void Preview(IFileSystem* reader, const tagFileNode* record) = 0;
    virtual void Reset() = 0;
};

// The preview dialogs, run modally over the owner.
class IPreviewDialogs {
public:
    virtual ~IPreviewDialogs() = default;
    // The text view of the stream (the caller deletes the stream afterwards).
    virtual void ViewAsText(QWidget* owner, IOutStream* stream) = 0;
    // The image view: false when the data cannot be read as an image (nothing was shown).
    virtual bool ViewAsImage(QWidget* owner, IOutStream* stream) = 0;
    // Plays the file at the path.
    virtual void ViewAsVideoAudio(QWidget* owner, const std::string& path) = 0;
};

// A new panel, child of the browser.
std::unique_ptr<IPreviewPanel> CreatePreviewPanel(QWidget* browser);
// Tests: the factory CreatePreviewPanel uses from now on; an empty function restores the quick previewer's panel.
void SetPreviewPanelFactory(std::function<std::unique_ptr<IPreviewPanel>(QWidget*)> factory);

// The dialogs in use; tests: null restores the real ones. The caller keeps ownership.
IPreviewDialogs& PreviewDialogs();
void SetPreviewDialogs(IPreviewDialogs* dialogs);
