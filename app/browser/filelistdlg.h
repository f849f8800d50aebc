// The found-files page (recovery page 3): the browser over the current tree, the checked and total figures, and
// the actions on found files: save the checked files, find, filter, view one file as text, image or video/audio,
// and export the whole tree as a directory-style text file. Whenever it is shown it saves the scan result.
#pragma once

#include "app/controls/colorfulpage.h"
#include "app/browser/advancedfilterdlg.h"
#include "app/browser/filebrowsewnd.h"
#include "platform/win32error.h"

#include <QFont>
#include <QMenu>

#include <cstdint>
#include <memory>
#include <string>

namespace Ui {
class Template140;
}

class IOutStream;
class IProgress_Client;
class KNodeTree;
class QMenu;
struct tagFileNode;
struct tagTreeNode;

// The parameter of the video/audio view's loading job.
struct tagTempCopyParam {
    std::string strPath;          // the copy's path
    const tagFileNode* pRecord;   // the file
    IOutStream* pStream;          // null: the whole file through the reader; else its first 10 MiB from here
};

class CFileListDlg : public CColorfulPage {
    Q_OBJECT
public:
    // Files of this size or more are not shown as text, and only their first 10 MiB are played.
    static constexpr uint64_t kPreviewLimit = 10 * 1024 * 1024 + 1;
    static constexpr uint32_t kCopyBlock = 1024 * 1024;
    static constexpr uint32_t kCopyBlocks = 10;
    // The commands of the context menu.
    static constexpr int kCmdViewText = 32771;
    static constexpr int kCmdViewImage = 32772;
    static constexpr int kCmdViewVideoAudio = 32773;

    explicit CFileListDlg(QWidget* parent = nullptr);
    ~CFileListDlg() override;

    void OnViewActivate(bool show) override;
    // Empties the browser: every item of the folder tree, every row of the file list, and the list's content.
    void ResetBrowser();

    CFileBrowseWnd* GetBrowser() { return m_pBrowser.get(); }
    const std::string& GetTotalText() const { return m_strTotal; }
    const std::string& GetSelectedText() const { return m_strSelected; }
    bool GetShowNormal() const { return m_bShowNormal; }
    bool GetShowDeleted() const { return m_bShowDeleted; }
    const std::string& GetLastSaveFolder() const { return m_strLastSaveFolder; }
    const std::string& GetLastFindText() const { return m_strLastFindText; }
    QMenu* GetContextMenu() { return &m_ContextMenu; }

    int UpdateSelectionInfo();
    void OnBack();
    void OnSaveFiles();
    void OnFindFile();
    void OnFilter();
    int OnFileListContextMenu();
    void OnViewAsText();
    void OnViewAsImage();
    void OnViewAsVideoAudio();
    bool GetSelectedFileForPreview(tagTreeNode*& node);
    static uint32_t TempCopyForPreview(IProgress_Client* client, void* parameter);
    // The tree as a directory-style list in a new file (ExportFileList), under a progress dialog that can stop it.
    void OnExportFilesList();
    // The filter under the progress dialog: the job's parameter is the tagFileFilter.
    static uint32_t FilterStep(IProgress_Client* client, void* parameter);

protected:
    void SetupTemplate() override;
    void DoDataExchange(bool saveAndValidate) override;
    bool OnInitDialog() override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void customEvent(QEvent* event) override;

private:
    // Loads the current tree into the browser and recounts its totals.
    void LoadCurrentTree();
    // "Failed to export files list!" with what went wrong.
    void ShowExportFailure(ResultCode code);
    void LayoutControls();

    std::unique_ptr<Ui::Template140> m_ui;
    QFont m_BoldFont;
    std::unique_ptr<CFileBrowseWnd> m_pBrowser;
    bool m_bShowNormal = true;
    bool m_bShowDeleted = true;
    // The tests of the filter in force, shown again when the filter dialog opens.
    CAdvancedFilterDlg::tagChoice m_filterChoice;
    std::string m_strLastSaveFolder;
    std::string m_strLastFindText;
    std::string m_strTotal;
    std::string m_strSelected;
    uint64_t m_u64TotalBytes = 0;
    uint32_t m_u32TotalFiles = 0;
    QMenu m_ContextMenu;
};
