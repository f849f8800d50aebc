// "Saving Files...": writes every checked file of the tree below the target folder through the reader's SaveFile,
// re-creating the folders, inside its own opening. Names from the disk are made safe as path parts, an existing
// name is never written over (the next name "x(1).txt", "x(2).txt", ... is taken), and a file that cannot be
// written is reported at the end instead of being counted. Files saved with zeros in place of sectors that could not
// be read are counted and named at the end, in a list that scrolls. It is the reader's progress client while it saves;
// Cancel asks first and leaves everything written so far, the file in progress included.
#pragma once

#include "app/controls/colorfuldialog.h"
#include "kernel/base/iprogress.h"
#include "platform/win32error.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ui {
class Template168;
}

class IFileSystem;
class KNodeTree;
struct tagTreeNode;

class CSavingFileDlg : public CColorfulDialog, public IProgress_Client {
    Q_OBJECT
public:
    // Attempts per file and per folder: the plain name and "(1)" to "(99)".
    static constexpr int kMaxNameAttempts = 100;

    CSavingFileDlg(QWidget* parent, KNodeTree* tree, IFileSystem* reader);
    ~CSavingFileDlg() override;

    void SetTargetFolder(const std::string& folder) { m_strTargetFolder = folder; }
    const std::string& GetTargetFolder() const { return m_strTargetFolder; }

    // Saves what is checked below the node (not the node itself) into the folder; false when the user cancelled
    // or the target disk filled up.
    bool SaveTree(tagTreeNode* node, const std::string& folder);

    uint32_t GetSelectedFiles() const { return m_u32SelectedFiles; }
    uint32_t GetRecoveredFiles() const { return m_u32RecoveredFiles; }
    uint32_t GetFailedFiles() const { return m_u32FailedFiles; }
    const std::string& GetFirstFailedPath() const { return m_strFirstFailedPath; }
    ResultCode GetFirstFailedCode() const { return m_firstFailedCode; }
    bool IsDiskFull() const { return m_bDiskFull; }
    // A saved file that holds zeros where its sectors could not be read, and how many sectors.
    struct tagZeroFilledFile {
        std::string path;
        uint64_t sectors;
    };
    // Such files (the first kMaxListedZeroFilled of them) and their number.
    const std::vector<tagZeroFilledFile>& GetZeroFilledFiles() const { return m_ZeroFilled; }
    uint32_t GetZeroFilledCount() const { return m_u32ZeroFilled; }
    static constexpr size_t kMaxListedZeroFilled = 10000;

    // The name after "path" for attempt n (1-99): "x(n).txt" for "x.txt", "x(n)" for "x".
    static std::string NumberedName(const std::string& path, int attempt);

    // IProgress_Client: the current file's bar.
    void SetMaxValue(uint64_t maximum) override;
    void SetValue(uint64_t value) override;
    void BeginProgress() override;
    void EndProgress() override;
    // True once the dialog is hidden or gone.
    bool IsCanceled() override;

protected:
    void SetupTemplate() override;
    void DoDataExchange(bool saveAndValidate) override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    // Makes the folder for a tree folder: the first of path, path(1) ... path(99) that does not exist, else the
    // existing folder path itself when it is a real folder. False with the code when none can be had.
    bool MakeFolder(const std::string& path, std::string& made, ResultCode& code);
    void SaveOneFile(const tagTreeNode* node, const std::string& path);
    void NoteFailure(const std::string& path, ResultCode code, uint32_t files);
    void ShowCounters();
    // The final message: the text, then the files that hold zeros, when there are any, in a list.
    void ShowSummary(std::string text, uint32_t icon);
    int BarValue(uint64_t value) const;

    std::unique_ptr<Ui::Template168> m_ui;
    uint64_t m_u64CurrentMax = 0;
    uint64_t m_u64CurrentValue = 0;
    uint32_t m_u32SelectedFiles = 0;
    uint32_t m_u32RecoveredFiles = 0;
    std::string m_strTargetFolder;
    KNodeTree* m_pTree;
    IFileSystem* m_pReader;
    bool m_bCancelConfirmed = false;
    std::string m_strCurrentFile;
    uint32_t m_u32FailedFiles = 0;
    std::string m_strFirstFailedPath;
    ResultCode m_firstFailedCode = ResultCode::kSuccess;
    bool m_bDiskFull = false;
    std::vector<tagZeroFilledFile> m_ZeroFilled;
    uint32_t m_u32ZeroFilled = 0;
};
