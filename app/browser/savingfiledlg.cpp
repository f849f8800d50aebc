/*
 * Copies the checked files of a node tree into the target folder while the dialog shows its
 * progress. The whole save runs inside OnInitDialog: SaveTree walks the tree, MakeFolder and
 * SaveOneFile look for free names, and the reader writes each file. Their results gather in
 * counters that choose the closing message. No thread is started, so SaveTree between files and
 * SetValue during a file pump the event queue, which is how a click on Cancel gets through. The
 * tree, the reader and the target folder must be set before the dialog opens.
 */
#include "app/browser/savingfiledlg.h"

#include "app/controls/darkbutton.h"
#include "app/controls/messageboxids.h"
#include "app/controls/resultwords.h"
#include "app/controls/stringformat.h"
#include "app/session/globalparamtable.h"
#include "kernel/fs/ifilesystem.h"
#include "kernel/fs/knodetree.h"
#include "platform/files.h"
#include "platform/stringtable.h"
#include "platform/win32error.h"
#include "resources/stringids.h"

#include "ui_168.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <climits>

#include <sys/stat.h>

namespace {

// The message queue is drained at most this often while one file is copied, shared by every saving dialog.
constexpr qint64 kDrainIntervalMs = 300;

// The clock starts out invalid, which lets the very first progress report through without a wait.
QElapsedTimer& DrainClock()
{
    static QElapsedTimer clock;
    return clock;
}

// lstat does not follow links, so a link that points to a folder is not a real folder here and no
// files are saved through it.
bool IsRealFolder(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Checked files below a node, for a folder that could not be made.
uint32_t CheckedFilesBelow(const KNodeTree& tree, const tagTreeNode* node)
{
    uint32_t files = 0;
    std::vector<const tagTreeNode*> pending{node};
    uint64_t budget = 2 * static_cast<uint64_t>(tree.GetNodeCount()) + 2;
    while (!pending.empty() && budget-- > 0) {
        const tagTreeNode* n = pending.back();
        pending.pop_back();
        for (tagTreeNode* c = tree.GetFirstChild(n); c != nullptr && budget-- > 0; c = tree.GetNextSibling(c)) {
            // A clear node is skipped with its whole subtree, so a folder must not be clear while
            // something below it is checked.
            if (c->GetCheckState() == kCheckClear)
                continue;
            // Fully and partly checked folders are both walked. A childless node counts only with
            // kFlagCountedFile, which keeps empty folders out of the failure total.
            if (c->HasChildren())
                pending.push_back(c);
            else if (c->GetCheckState() == kCheckChecked && (c->u8Flags & tagTreeNode::kFlagCountedFile) != 0)
                ++files;
        }
    }
    return files;
}

}  // namespace

CSavingFileDlg::CSavingFileDlg(QWidget* parent, KNodeTree* tree, IFileSystem* reader)
    : CColorfulDialog(168, parent), m_pTree(tree), m_pReader(reader)
{
}

CSavingFileDlg::~CSavingFileDlg() = default;

void CSavingFileDlg::SetupTemplate()
{
    m_ui = std::make_unique<Ui::Template168>();
    m_ui->setupUi(this);
    connect(m_ui->c2, &QAbstractButton::clicked, this, [this] { OnCancel(); });
}

void CSavingFileDlg::DoDataExchange(bool saveAndValidate)
{
    if (saveAndValidate)
        return;
    m_ui->c1011->setText(QString::number(m_u32SelectedFiles));
    m_ui->c1013->setText(QString::number(m_u32RecoveredFiles));
    const QString name = QString::fromStdString(m_strCurrentFile);
    // Eliding in the middle keeps the start of a long name and its extension visible.
    m_ui->c1014->setText(m_ui->c1014->fontMetrics().elidedText(name, Qt::ElideMiddle, m_ui->c1014->width()));
}

// The shift count comes from m_u64CurrentMax, so a value and its maximum shrink alike. Example: a
// maximum of 5,000,000,000 is halved twice to 1,250,000,000 to fit an int, and a value of
// 4,000,000,000 becomes 1,000,000,000, still 80 percent.
int CSavingFileDlg::BarValue(uint64_t value) const
{
    // The bar counts in int: a large file is shown in steps of a power of two.
    uint64_t shifted = value;
    for (uint64_t max = m_u64CurrentMax; max > static_cast<uint64_t>(INT_MAX); max >>= 1)
        shifted >>= 1;
    return static_cast<int>(std::min<uint64_t>(shifted, INT_MAX));
}

void CSavingFileDlg::SetMaxValue(uint64_t maximum)
{
    // Must be stored before BarValue runs, which scales by it.
    m_u64CurrentMax = maximum;
    m_ui->c1016->setRange(1, std::max(1, BarValue(maximum)));
}

// A report inside the interval is dropped completely, m_u64CurrentValue included. A small file
// copied in 50 ms right after a drain may therefore show no step of its own until EndProgress
// fills the bar.
void CSavingFileDlg::SetValue(uint64_t value)
{
    QElapsedTimer& clock = DrainClock();
    if (!clock.isValid() || clock.elapsed() >= kDrainIntervalMs) {
        // Restarted before the events run, so a report made while they are handled is dropped
        // instead of draining the queue again.
        clock.start();
        QCoreApplication::processEvents();
        m_ui->c1016->setValue(BarValue(value));
        m_u64CurrentValue = value;
        UpdateData(false);
    }
}

void CSavingFileDlg::BeginProgress()
{
    m_ui->c1016->setValue(0);
    m_u64CurrentValue = 0;
}

void CSavingFileDlg::EndProgress()
{
    // The file is done: its bar stands full, whatever the last report the drain interval let through.
    m_ui->c1016->setValue(m_ui->c1016->maximum());
    m_u64CurrentValue = 0;
}

// No separate flag is read: a save counts as cancelled once the dialog has no window or is hidden.
// OnInitDialog must therefore show the dialog before it calls SaveTree, or the walk would stop at
// its first node.
bool CSavingFileDlg::IsCanceled()
{
    return !HasWindow() || isHidden();
}

void CSavingFileDlg::ShowCounters()
{
    m_ui->c1015->setValue(static_cast<int>(std::min<uint32_t>(m_u32RecoveredFiles, INT_MAX)));
    UpdateData(false);
}

bool CSavingFileDlg::OnInitDialog()
{
    CColorfulDialog::OnInitDialog();
    if (m_pTree == nullptr || m_pReader == nullptr) {
        EndDialog(IDOK);
        return true;
    }
    m_u32RecoveredFiles = 0;
    uint64_t bytes = 0;
    m_pTree->GetCheckedStats(bytes, m_u32SelectedFiles);
    // With no file checked the maximum is still 1, so the range does not collapse to 0..0.
    m_ui->c1015->setRange(0, static_cast<int>(std::min<uint32_t>(std::max(m_u32SelectedFiles, 1u), INT_MAX)));
    m_ui->c1015->setValue(0);
    UpdateData(false);
    CenterWindow();
    show();
    repaint();

    m_pReader->SetClient(this);
    bool finished = false;
    {
        // The save delivers waiting events between files: the state is busy meanwhile.
        CGlobalParamTable::CBusyScope busy(GetGlobalParams());
        finished = SaveTree(m_pTree->GetRoot(), m_strTargetFolder);
    }
    // Detached before the dialog ends, so that the reader keeps no pointer to it.
    m_pReader->SetClient(nullptr);

    // Tested first and without looking at finished, because SaveTree returns false once the disk
    // is full. A walk broken off for another reason gets no message.
    if (m_bDiskFull) {
        ShowSummary(FormatStringId(kIdsDiskFull, m_strFirstFailedPath.c_str(), m_u32RecoveredFiles,
                                   m_u32SelectedFiles),
                    MB_ICONERROR);
    } else if (finished && m_u32FailedFiles > 0) {
        ShowSummary(FormatStringId(kIdsPartlySaved, m_u32RecoveredFiles, m_u32SelectedFiles,
                                   m_strTargetFolder.c_str(), m_u32FailedFiles, m_strFirstFailedPath.c_str(),
                                   DescribeResult(m_firstFailedCode).c_str(), CodeNumber(m_firstFailedCode)),
                    MB_ICONERROR);
    } else if (finished && m_u32ZeroFilled > 0) {
        // Not "OK!": these files were written, but not with all of their data.
        ShowSummary(FormatStringId(kIdsSavedWithZeros, m_u32ZeroFilled, m_u32RecoveredFiles,
                                   m_strTargetFolder.c_str()),
                    MB_ICONEXCLAMATION);
    } else if (finished) {
        // Every file is saved: both bars stand full behind the message that says so.
        m_ui->c1016->setValue(m_ui->c1016->maximum());
        ShowCounters();
        repaint();
        ShowMessageBox(this, FormatStringId(kIdsSaved, m_strTargetFolder.c_str()), std::string(),
                       MB_ICONINFORMATION);
    }
    EndDialog(IDOK);
    return true;
}

void CSavingFileDlg::OnOK()
{
    // Enter does not end a save.
}

void CSavingFileDlg::OnCancel()
{
    // The question opens from inside the save's event pump, so copying waits for the answer. After
    // a Yes, a further call ends the dialog without asking again.
    if (!m_bCancelConfirmed) {
        if (MessageBoxIds(this, kIdsCancelQuestion, 0, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        m_bCancelConfirmed = true;
    }
    // The same result as a completed save, so the caller cannot tell the two apart by it.
    EndDialog(IDOK);
}

void CSavingFileDlg::ShowSummary(std::string text, uint32_t icon)
{
    if (m_u32ZeroFilled == 0) {
        ShowMessageBox(this, text, std::string(), icon);
        return;
    }
    // The warning text already gives the number of zero-filled files; the error texts do not, so
    // it is added here.
    if (icon == MB_ICONERROR)
        text += FormatStringId(kIdsAlsoZeros, m_u32ZeroFilled);
    // Each file under the target folder, as the user will look for it.
    const std::string prefix = m_strTargetFolder.empty() || m_strTargetFolder.back() == '/' ? m_strTargetFolder
                                                                                            : m_strTargetFolder + "/";
    std::vector<std::string> items;
    items.reserve(m_ZeroFilled.size() + 1);
    for (const tagZeroFilledFile& file : m_ZeroFilled) {
        // The prefix ends in a slash, so with the target /mnt/out the path /mnt/out/a/b.txt is
        // shown as a/b.txt, while /mnt/out2/c.txt would stay whole.
        const bool below = file.path.size() > prefix.size() && file.path.compare(0, prefix.size(), prefix) == 0;
        const std::string shown = below ? file.path.substr(prefix.size()) : file.path;
        items.push_back(FormatStringId(kIdsZeroFilledFile, shown.c_str(), std::to_string(file.sectors).c_str()));
    }
    // m_ZeroFilled is capped but the counter is not. With 8 files counted and 5 kept, the last
    // line stands for the other 3.
    if (m_u32ZeroFilled > m_ZeroFilled.size())
        items.push_back(FormatStringId(kIdsMoreZeroFilled,
                                       m_u32ZeroFilled - static_cast<uint32_t>(m_ZeroFilled.size())));
    ShowMessageBox(this, text, items, std::string(), icon);
}

void CSavingFileDlg::NoteFailure(const std::string& path, ResultCode code, uint32_t files)
{
    // A failed folder without checked files below passes 0 and is not remembered, so the path and
    // code reported belong to a failure that cost files.
    if (m_u32FailedFiles == 0 && files > 0) {
        m_strFirstFailedPath = path;
        m_firstFailedCode = code;
    }
    m_u32FailedFiles += files;
    // A full disk replaces an earlier path, because the disk-full message has to name the file or
    // folder that hit the limit.
    if (code == ResultCode::kDiskFull) {
        m_bDiskFull = true;
        m_strFirstFailedPath = path;
    }
}

// The number goes before the last dot of the file name: attempt 2 turns /out/a.b/readme.txt into
// /out/a.b/readme(2).txt. A dot in a folder name does not count, so /out/a.b/readme becomes
// /out/a.b/readme(2).
std::string CSavingFileDlg::NumberedName(const std::string& path, int attempt)
{
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < nameStart)
        dot = path.size();
    return path.substr(0, dot) + "(" + std::to_string(attempt) + ")" + path.substr(dot);
}

bool CSavingFileDlg::MakeFolder(const std::string& path, std::string& made, ResultCode& code)
{
    code = ResultCode::kSuccess;
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        // A folder name is not split at a dot: photos.old becomes photos.old(1).
        const std::string name = attempt == 0 ? path : path + "(" + std::to_string(attempt) + ")";
        if (plat::PathExists(name))
            continue;
        code = AsResultCode(plat::CreateFolder(name));
        if (code == ResultCode::kSuccess && IsRealFolder(name)) {
            made = name;
            return true;
        }
        // The name can be taken between the check and the creation; then the next number is tried.
        // Another error would not go away with a new name, so it ends the search.
        if (code != ResultCode::kFileExists)
            return false;
    }
    // Every name is taken: the files go into the existing folder, never through a link or into a file.
    if (IsRealFolder(path)) {
        made = path;
        return true;
    }
    // When PathExists was true for each name, code still says success from the start, so the
    // failure is set here.
    code = ResultCode::kFileExists;
    return false;
}

// Relies on SaveFile answering kFileExists for a taken name, which moves on to the next number.
// The node needs a record; SaveTree checks that. A kCancelled result is no failure when the user
// did cancel, but is noted as one otherwise.
void CSavingFileDlg::SaveOneFile(const tagTreeNode* node, const std::string& path)
{
    m_strCurrentFile = node->pRecord->pName != nullptr ? node->pRecord->pName : "";
    UpdateData(false);
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        const std::string target = attempt == 0 ? path : NumberedName(path, attempt);
        const ResultCode code = AsResultCode(m_pReader->SaveFile(node->pRecord, target));
        if (code == ResultCode::kFileExists)
            continue;
        if (code == ResultCode::kSuccess) {
            // A file with unread sectors counts as recovered and as zero-filled.
            ++m_u32RecoveredFiles;
            if (const uint64_t unread = m_pReader->GetUnreadSectors(); unread != 0) {
                ++m_u32ZeroFilled;
                if (m_ZeroFilled.size() < kMaxListedZeroFilled)
                    m_ZeroFilled.push_back({target, unread});
            }
        } else if (code != ResultCode::kCancelled || !IsCanceled())
            NoteFailure(target, code, 1);
        ShowCounters();
        return;
    }
    // The plain name and (1) to (99) are all taken.
    NoteFailure(path, ResultCode::kFileExists, 1);
    ShowCounters();
}

// False means stop everything, for a cancel or a full disk, and is passed up through each level.
// Other failures are only noted, and the walk goes on with the next sibling.
bool CSavingFileDlg::SaveTree(tagTreeNode* node, const std::string& folder)
{
    if (m_pTree == nullptr || m_pReader == nullptr || node == nullptr)
        return true;
    // Each call may visit at most the node count plus one siblings, so a sibling chain that loops
    // back on itself still ends.
    uint64_t budget = static_cast<uint64_t>(m_pTree->GetNodeCount()) + 1;
    for (tagTreeNode* c = m_pTree->GetFirstChild(node); c != nullptr && budget-- > 0; c = m_pTree->GetNextSibling(c)) {
        if (IsCanceled() || m_bDiskFull)
            return false;
        QCoreApplication::processEvents();
        const tagFileNode* r = c->pRecord;
        if (c->GetCheckState() == kCheckClear || r == nullptr ||
            (r->u16FieldMask & (kFieldAttributes | kFieldName)) != (kFieldAttributes | kFieldName))
            continue;
        const std::string path = KRawSupport::JoinOutputPath(folder, r->pName != nullptr ? r->pName : "");
        if ((r->u16Attributes & kAttrDirectory) != 0) {
            // A checked folder without children is not created in the target.
            if (!c->HasChildren())
                continue;
            std::string made;
            ResultCode code = ResultCode::kSuccess;
            if (!MakeFolder(path, made, code)) {
                NoteFailure(path, code, CheckedFilesBelow(*m_pTree, c));
                ShowCounters();
                continue;
            }
            // The children go into made, not path: if docs was taken, they are saved under
            // docs(1).
            if (!SaveTree(c, made))
                return false;
        } else if ((r->u16FieldMask & kFieldSize) != 0) {
            // A file record without a size is passed over and not counted as failed.
            SaveOneFile(c, path);
        }
    }
    // If the last child fills the disk, the check at the top of the loop is not reached again, so
    // the result has to report it.
    return !m_bDiskFull;
}
