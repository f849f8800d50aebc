/*
 * Runs the results page: it shows the found files, keeps totals and checked counts, and starts
 * saving, searching, filtering, previewing and exporting. The data lives in the shared found-files
 * state, from which the page takes the current tree and the active reader anew for each action.
 * Whenever the tree may change, the order is the same: ResetBrowser empties the views, the state
 * is altered, LoadCurrentTree shows and counts the new tree, and UpdateSelectionInfo refreshes the
 * texts. Long work runs in static step functions under a progress dialog, with a parameter block
 * that stays on the caller's stack.
 */
#include "app/browser/filelistdlg.h"

#include "app/browser/advancedfilterdlg.h"
#include "app/browser/findfiledlg.h"
#include "app/browser/foundfilesstate.h"
#include "app/browser/savesettingdlg.h"
#include "app/browser/savingfiledlg.h"
#include "app/browser/targetvolume.h"
#include "app/controls/appresources.h"
#include "app/controls/coolbutton.h"
#include "app/controls/filedialogs.h"
#include "app/controls/messageboxids.h"
#include "app/controls/resultwords.h"
#include "app/controls/stringformat.h"
#include "app/controls/wndmessage.h"
#include "app/preview/browserpreview.h"
#include "app/preview/previewcopyfolder.h"
#include "app/recovery/progressdlg.h"
#include "app/session/filefilter.h"
#include "app/session/filelistexport.h"
#include "app/session/globalparamtable.h"
#include "kernel/base/debugtrace.h"
#include "kernel/base/namehelpers.h"
#include "kernel/device/ideviceio.h"
#include "kernel/fs/ifilesystem.h"
#include "kernel/fs/kfilesystemmgr.h"
#include "kernel/fs/knodetree.h"
#include "platform/files.h"
#include "platform/stringtable.h"
#include "platform/win32error.h"
#include "resources/stringids.h"

#include "ui_140.h"

#include <QCursor>
#include <QPainter>

#include <cinttypes>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kIconDeletedFile = 159;
constexpr uint32_t kIconFolder = 155;
constexpr uint32_t kIconLostMark = 157;

QImage LegendIcon(uint32_t id)
{
    return LoadIconResource(id, 16);
}

// A stream over the node's data from the active reader, or null.
std::unique_ptr<IOutStream> OpenStreamOf(const tagTreeNode* node)
{
    IFileSystem* reader = FoundFilesState().GetActiveFileSystem();
    // The caller owns the stream. Null covers both a missing reader and a reader that could not
    // open the record.
    return std::unique_ptr<IOutStream>(reader != nullptr ? reader->OpenStream(node->pRecord) : nullptr);
}

// The volume the active reader reads, with its sector size; false when it is not known.
bool ActiveVolume(tagVolumeInfo& volume, uint32_t& bytesPerSector)
{
    IFoundFilesState& state = FoundFilesState();
    if (!state.GetActiveVolumeInfo(volume))
        return false;
    IFileSystem* reader = state.GetActiveFileSystem();
    bytesPerSector = CGlobalParamTable::GetBytesPerSector(reader != nullptr ? reader->GetVolume() : nullptr);
    return true;
}

// The folder of a path (the path itself when it has no slash).
std::string FolderOf(const std::string& path)
{
    // "/a/b.txt" gives "/a", "/b.txt" gives "/", and "b.txt" gives ".", the current folder.
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

CFileListDlg::CFileListDlg(QWidget* parent) : CColorfulPage(140, parent)
{
}

CFileListDlg::~CFileListDlg() = default;

void CFileListDlg::SetupTemplate()
{
    m_ui = std::make_unique<Ui::Template140>();
    m_ui->setupUi(this);
    setWindowTitle(QString());
    connect(m_ui->c1015, &QAbstractButton::clicked, this, [this] { OnSaveFiles(); });
    connect(m_ui->c1016, &QAbstractButton::clicked, this, [this] { OnFindFile(); });
    connect(m_ui->c1026, &QAbstractButton::clicked, this, [this] { OnFilter(); });
    connect(m_ui->c1021, &QAbstractButton::clicked, this, [this] { OnBack(); });
    connect(m_ui->c1018, &QAbstractButton::clicked, this, [this] { OnViewAsText(); });
    connect(m_ui->c1019, &QAbstractButton::clicked, this, [this] { OnViewAsImage(); });
    connect(m_ui->c1020, &QAbstractButton::clicked, this, [this] { OnViewAsVideoAudio(); });
    connect(m_ui->c1028, &QAbstractButton::clicked, this, [this] { OnExportFilesList(); });

    // Menu 160: its one popup, "Preview", holds the three views.
    m_ContextMenu.setTitle(QString::fromStdString(plat::LoadString(kIdsMenuPreview)));
    // These commands, the strings counted up from kIdsMenuFirstCommand and the branches on i below
    // share one order, so a change to one needs the same change to the others.
    const int commands[] = {kCmdViewText, kCmdViewImage, kCmdViewVideoAudio};
    for (int i = 0; i < 3; ++i) {
        QAction* action =
            m_ContextMenu.addAction(QString::fromStdString(plat::LoadString(kIdsMenuFirstCommand + i)));
        action->setData(commands[i]);
        connect(action, &QAction::triggered, this, [this, i] {
            if (i == 0)
                OnViewAsText();
            else if (i == 1)
                OnViewAsImage();
            else
                OnViewAsVideoAudio();
        });
    }
}

void CFileListDlg::DoDataExchange(bool saveAndValidate)
{
    // Only the two state boxes are read back; the total and selection texts go one way, from the
    // members to the page.
    if (saveAndValidate) {
        m_bShowNormal = m_ui->c1024->isChecked();
        m_bShowDeleted = m_ui->c1025->isChecked();
        return;
    }
    m_ui->c1024->setChecked(m_bShowNormal);
    m_ui->c1025->setChecked(m_bShowDeleted);
    m_ui->c1031->setText(QString::fromStdString(m_strTotal));
    m_ui->c1032->setText(QString::fromStdString(m_strSelected));
}

bool CFileListDlg::OnInitDialog()
{
    CColorfulPage::OnInitDialog();
    m_pBrowser = std::make_unique<CFileBrowseWnd>(this);
    // A provisional place; LayoutControls at the end works out the real one.
    m_pBrowser->setGeometry(rect().adjusted(20, 50, -200, -20));
    m_pBrowser->show();

    m_BoldFont = font();
    m_BoldFont.setBold(true);
    for (QWidget* w : {static_cast<QWidget*>(m_ui->c1021), static_cast<QWidget*>(m_ui->c1015),
                       static_cast<QWidget*>(m_ui->c1023), static_cast<QWidget*>(m_ui->c1032),
                       static_cast<QWidget*>(m_ui->c1031)})
        w->setFont(m_BoldFont);

    for (CCoolButton* b : {static_cast<CCoolButton*>(m_ui->c1021), static_cast<CCoolButton*>(m_ui->c1026),
                           static_cast<CCoolButton*>(m_ui->c1015), static_cast<CCoolButton*>(m_ui->c1017),
                           static_cast<CCoolButton*>(m_ui->c1016), static_cast<CCoolButton*>(m_ui->c1018),
                           static_cast<CCoolButton*>(m_ui->c1019), static_cast<CCoolButton*>(m_ui->c1020)})
        b->SetSounds(true, true);

    struct {
        CCoolButton* button;
        uint32_t hint;
    } hints[] = {{m_ui->c1026, kIdsHintFilter}, {m_ui->c1015, kIdsHintSave}, {m_ui->c1016, kIdsHintFind}};
    for (const auto& h : hints) {
        h.button->SetNotifyWnd(GetHintTarget());
        h.button->SetNotifyId(h.hint);
    }
    LayoutControls();
    return true;
}

void CFileListDlg::resizeEvent(QResizeEvent* event)
{
    CColorfulPage::resizeEvent(event);
    LayoutControls();
}

void CFileListDlg::LayoutControls()
{
    // Resize events can come before the template or the browser exists, so the layout waits for
    // both. OnInitDialog calls it again once they do.
    if (!m_ui || !m_pBrowser)
        return;
    QWidget* column[] = {m_ui->c1015, m_ui->c1016, m_ui->c1017, m_ui->c1021, m_ui->c1023,
                         m_ui->c1026, m_ui->c1028, m_ui->c1027, m_ui->c1024, m_ui->c1025};
    int widest = 0;
    for (QWidget* w : column)
        widest = std::max(widest, w->width());
    for (QWidget* w : column) {
        // Centres narrower controls under the widest: with a widest of 120, a control of 100 gets
        // 10 pixels of space on either side.
        const int right = width() - 5 - (widest - w->width()) / 2;
        w->move(right - w->width(), w->y());
    }
    const int area = width() - widest - 5;
    QWidget* views[] = {m_ui->c1018, m_ui->c1019, m_ui->c1020};
    int left = views[0]->x();
    int right = views[0]->x() + views[0]->width();
    for (QWidget* w : views) {
        left = std::min(left, w->x());
        right = std::max(right, w->x() + w->width());
    }
    // The three view buttons move as one group. With an area of 600 and buttons from 20 to 320,
    // the shift is 150 - 20 = 130. The left edge is measured anew on each call, so a second layout
    // at the same size shifts by 0.
    const int shift = (area - (right - left)) / 2 - left;
    for (QWidget* w : views)
        w->move(w->x() + shift, w->y());

    const int browserTop = m_ui->c1020->y() + m_ui->c1020->height() + 5;
    const int browserBottom = height() - 20;
    // Held at zero, as a very small window would otherwise give a negative size.
    m_pBrowser->setGeometry(5, browserTop, std::max(0, area - 5 - 5), std::max(0, browserBottom - browserTop));
    m_ui->c1031->move(5, browserBottom);
    m_ui->c1032->move(area - 5 - m_ui->c1032->width(), browserBottom);
    update();
}

void CFileListDlg::paintEvent(QPaintEvent* event)
{
    CColorfulPage::paintEvent(event);
    if (!m_ui)
        return;
    QPainter painter(this);
    const QWidget* back = m_ui->c1021;
    const QRect area(QPoint(back->x(), back->y() + back->height() + 10), QPoint(width() - 5 - 1, height() - 5 - 1));
    painter.setFont(font());
    painter.setPen(Qt::black);
    // The text rectangle: the first three fifths of the area.
    QRect t = area;
    // For an area 200 wide the labels take 120 pixels, right-aligned, and the icons start two
    // pixels after them.
    t.setRight(area.left() + (area.width() / 5) * 3 - 1);
    const int iconX = t.right() + 1 + 2;
    auto label = [&](uint32_t id) {
        painter.drawText(t, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine,
                         QString::fromStdString(plat::LoadString(id)));
    };
    // Deleted entries carry the red strike across their icon, as the list draws them; it stays on the icon, clear of
    // the label.
    auto strike = [&] { painter.fillRect(QRect(iconX, t.top() + 8, 16, 2), QColor(255, 0, 0)); };
    label(kIdsDeletedFile);
    painter.drawImage(iconX, t.top(), LegendIcon(kIconDeletedFile));
    strike();
    t.setTop(t.top() + 20);
    label(kIdsDeletedFolder);
    painter.drawImage(iconX, t.top(), LegendIcon(kIconFolder));
    strike();
    t.setTop(t.top() + 20);
    label(kIdsLostFolder);
    painter.drawImage(iconX, t.top(), LegendIcon(kIconFolder));
    painter.drawImage(iconX, t.top(), LegendIcon(kIconLostMark));
    t.setRight(area.right() + 5);
    t.setTop(t.top() + 20);
    // setTop moves only the upper edge and so shortens the rectangle with each legend line. The
    // height is set afresh here for the two coloured notes, which may wrap; moveTop then shifts
    // the whole rectangle.
    t.setHeight(26);
    painter.setPen(QColor(0, 0, 255));
    painter.drawText(t, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     QString::fromStdString(plat::LoadString(kIdsBlueCompressed)));
    t.moveTop(t.bottom() + 1);
    painter.setPen(QColor(0, 128, 0));
    painter.drawText(t, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     QString::fromStdString(plat::LoadString(kIdsGreenEncrypted)));
}

void CFileListDlg::customEvent(QEvent* event)
{
    const CWndMessage* message = CWndMessage::From(event);
    if (message == nullptr) {
        CColorfulPage::customEvent(event);
        return;
    }
    switch (message->Message()) {
    case WM_FILELIST_CHECKCHANGED: UpdateSelectionInfo(); break;
    case WM_FILELIST_CONTEXTMENU: OnFileListContextMenu(); break;
    default: CColorfulPage::customEvent(event); break;
    }
}

void CFileListDlg::ResetBrowser()
{
    // The rows point at nodes of the tree, so they are removed before the model lets go of it.
    // This has to run before anything that may replace the current tree.
    if (m_pBrowser) {
        m_pBrowser->GetFileTreeCtrl()->DeleteAllItems();
        m_pBrowser->GetFileListCtrl()->ResetContent();
        m_pBrowser->SetNodeTree(nullptr);
    }
}

void CFileListDlg::LoadCurrentTree()
{
    KNodeTree* tree = FoundFilesState().GetCurrentTree();
    // The model needs the tree before the root is set, because SetNodeTree alone fills neither
    // view.
    m_pBrowser->SetNodeTree(tree);
    m_u64TotalBytes = 0;
    m_u32TotalFiles = 0;
    // Without a tree the totals stay at zero and the views stay empty.
    if (tree != nullptr) {
        tree->CountFiles(m_u64TotalBytes, m_u32TotalFiles);
        m_pBrowser->GetFileTreeCtrl()->SetRootNode(tree->GetRoot());
    }
}

void CFileListDlg::OnViewActivate(bool show)
{
    // Runs when the page is hidden too, so that no rows remain that point into a tree replaced in
    // the meantime.
    ResetBrowser();
    if (!show || !m_pBrowser)
        return;
    IFoundFilesState& state = FoundFilesState();
    m_bShowDeleted = true;
    // Each activation starts without a filter, so the choice from an earlier result doesn't carry
    // over to this one.
    m_filterChoice = CAdvancedFilterDlg::tagChoice();
    if (state.GetRecoveryModule() == kModuleUndelete) {
        m_bShowNormal = false;
        // Has to come before LoadCurrentTree, so that the tree shown and the totals counted hold
        // the deleted entries only.
        state.FilterByState(false, true);
    } else {
        m_bShowNormal = true;
    }
    m_ui->c1028->show();
    LoadCurrentTree();
    // The width depends on the names shown, so the tree has to be filled first.
    m_pBrowser->FitTreeWidth();
    if (IPreviewPanel* panel = m_pBrowser->GetPreviewerPanel()) {
        panel->Reset();
        panel->Collapse();
    }
    ApplicationView().RefreshTopBar();
    UpdateSelectionInfo();
    // A result that is being loaded is already stored, so it isn't saved again.
    if (!state.IsLoadingResult())
        state.AutoSaveScanResult();
}

int CFileListDlg::UpdateSelectionInfo()
{
    uint64_t checkedBytes = 0;
    uint32_t checkedFiles = 0;
    // Without a tree both numbers stay zero, and the text is still written.
    if (KNodeTree* tree = FoundFilesState().GetCurrentTree())
        tree->GetCheckedStats(checkedBytes, checkedFiles);
    // The totals change only when another tree is loaded; they were counted then.
    m_strSelected = FormatStringId(kIdsSelectedFormat, FormatSize(static_cast<int64_t>(checkedBytes)).c_str(),
                                   static_cast<int>(checkedFiles));
    m_strTotal = FormatStringId(kIdsTotalFormat, FormatSize(static_cast<int64_t>(m_u64TotalBytes)).c_str(),
                                static_cast<int>(m_u32TotalFiles));
    UpdateData(false);
    return 0;
}

void CFileListDlg::OnBack()
{
    if (MessageBoxIds(this, kIdsBackQuestion, 0, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    ResetBrowser();
    IFoundFilesState& state = FoundFilesState();
    uint32_t candidates = 0;
    // In undelete mode the count stays zero, so Back leads to the device page. Otherwise the
    // candidates of all readers are added up: readers with 0, 2 and 1 give 3 and lead to the
    // candidate page.
    if (state.GetRecoveryModule() != kModuleUndelete) {
        if (KFileSystemMgr* readers = state.GetFileSystemMgr()) {
            for (int32_t i = 0; i < readers->GetCount(); ++i) {
                uint32_t count = 0;
                // An empty slot or a reader that can't tell its count adds nothing.
                if (IFileSystem* reader = readers->GetAt(i); reader != nullptr && reader->GetFsInfoCount(&count))
                    candidates += count;
            }
        }
    }
    if (candidates > 0) {
        ApplicationView().ShowRecoveryPage(kCandidatePage);
        return;
    }
    // The volume list is refreshed before the device page shows it.
    state.RefreshVolumes();
    ApplicationView().ShowRecoveryPage(kDevicePage);
}

void CFileListDlg::OnSaveFiles()
{
    IFoundFilesState& state = FoundFilesState();
    KNodeTree* tree = state.GetCurrentTree();
    CSaveSettingDlg settings(this);
    uint64_t bytes = 0;
    uint32_t files = 0;
    if (tree != nullptr)
        tree->GetCheckedStats(bytes, files);
    settings.SetCheckedTotals(bytes, files);
    settings.SetFolder(m_strLastSaveFolder);
    // Also catches a missing tree, whose count stays at zero, so the saving dialog never runs
    // without one.
    if (files == 0) {
        MessageBoxIds(this, kIdsNothingChecked, 0, MB_ICONINFORMATION);
        return;
    }
    IFileSystem* reader = state.GetActiveFileSystem();
    tagVolumeInfo volume;
    uint32_t bps = 512;
    // The settings dialog learns which volume is being recovered only when that is known.
    if (ActiveVolume(volume, bps))
        settings.SetRecoveredVolume(volume, bps);
    CSavingFileDlg saving(this, tree, reader);
    if (settings.DoModal() != IDOK)
        return;
    // Remembered only after OK; a cancelled dialog leaves the earlier folder for next time.
    m_strLastSaveFolder = settings.GetFolder();
    saving.SetTargetFolder(m_strLastSaveFolder);
    saving.DoModal();
}

void CFileListDlg::OnFindFile()
{
    CFindFileDlg find(this, m_pBrowser.get());
    find.SetPatternText(m_strLastFindText);
    find.DoModal();
    // Kept however the dialog was closed, so the next search opens with the last text.
    m_strLastFindText = find.GetPatternText();
}

void CFileListDlg::OnFilter()
{
    IFoundFilesState& state = FoundFilesState();
    CAdvancedFilterDlg dialog(this);
    dialog.SetUndeleteMode(state.GetRecoveryModule() == kModuleUndelete);
    dialog.SetShowDeleted(m_bShowDeleted);
    dialog.SetShowNormal(m_bShowNormal);
    dialog.SetChoice(m_filterChoice);
    if (dialog.DoModal() != IDOK)
        return;
    // Cancel has returned by now, so the list is emptied only when a filter will really run, and
    // before the step can change the tree its rows point into.
    ResetBrowser();
    m_bShowNormal = dialog.GetShowNormal();
    m_bShowDeleted = dialog.GetShowDeleted();
    m_filterChoice = dialog.GetChoice();

    tagFileFilter filter;
    filter.bByName = dialog.GetByName();
    filter.bBySize = dialog.GetBySize();
    filter.bByDate = dialog.GetByDate();
    filter.u32DateKind = dialog.GetDateKind();
    filter.u64From = dialog.GetFrom();
    // The dialog gives 00:00 of the last day, which as an upper bound would shut out nearly all of
    // that day.
    filter.u64To = CFileFilterOps::EndOfDay(dialog.GetTo());
    filter.bShowNormal = m_bShowNormal;
    filter.bShowDeleted = m_bShowDeleted;
    // From KB to bytes: 10 becomes 10240. The dialog caps both sizes at UINT64_MAX / 1024, so the
    // products fit.
    filter.u64MinSize = dialog.GetMinSize() * 1024;
    filter.u64MaxSize = dialog.GetMaxSize() * 1024;
    filter.Patterns = CFileFilterOps::SplitPatterns(dialog.GetPatternText());

    // Paints the emptied views at once, so the old rows don't stay on screen behind the progress
    // dialog.
    m_pBrowser->GetFileTreeCtrl()->repaint();
    m_pBrowser->GetFileListCtrl()->repaint();
    // Over many files the copies take a while: the progress dialog keeps the window alive. A filter stopped half
    // way would show a wrong list, so it has no Cancel.
    {
        CProgressDlg progress(this);
        progress.Run(&CFileListDlg::FilterStep, &filter, plat::LoadString(kIdsFiltering), false);
    }
    LoadCurrentTree();
    UpdateSelectionInfo();
    if (IPreviewPanel* panel = m_pBrowser->GetPreviewerPanel())
        panel->Reset();
}

int CFileListDlg::OnFileListContextMenu()
{
    // popup() returns at once; the chosen action calls its view later, through the connections
    // made in SetupTemplate.
    m_ContextMenu.popup(QCursor::pos());
    return 0;
}

bool CFileListDlg::GetSelectedFileForPreview(tagTreeNode*& node)
{
    node = nullptr;
    CFileListCtrl* list = m_pBrowser->GetFileListCtrl();
    // With several rows selected, the topmost one is previewed.
    const int row = list->GetFirstSelectedRow();
    if (row < 0) {
        MessageBoxIds(this, kIdsSelectAFile, 0, MB_ICONINFORMATION);
        return false;
    }
    node = list->GetRowNode(row);
    const tagFileNode* r = node != nullptr ? node->pRecord : nullptr;
    uint32_t refusal = 0;
    // The attribute bits count only when the field mask says they are present, so this test comes
    // before the ones that read them. A missing node or record ends here as well. The first reason
    // that fits is the one shown: a compressed folder is refused as a folder.
    if (r == nullptr || (r->u16FieldMask & kFieldSize) == 0 || (r->u16FieldMask & kFieldAttributes) == 0)
        refusal = kIdsInvalidSize;
    else if ((r->u16Attributes & kAttrDirectory) != 0)
        refusal = kIdsNoFolderPreview;
    else if ((r->u16Attributes & kAttrCompressed) != 0)
        refusal = kIdsNoCompressedPreview;
    else if ((r->u16Attributes & kAttrEncrypted) != 0)
        refusal = kIdsNoEncryptedPreview;
    if (refusal != 0) {
        MessageBoxIds(this, refusal, 0, MB_ICONINFORMATION);
        return false;
    }
    return true;
}

void CFileListDlg::OnViewAsText()
{
    tagTreeNode* node = nullptr;
    if (!GetSelectedFileForPreview(node))
        return;
    // Text is shown whole or not at all, and a file of exactly the limit is already refused.
    if (node->pRecord->u64Size >= kPreviewLimit) {
        MessageBoxIds(this, kIdsTextTooBig, 0, MB_ICONINFORMATION);
        return;
    }
    std::unique_ptr<IOutStream> stream = OpenStreamOf(node);
    if (!stream)
        return;
    PreviewDialogs().ViewAsText(this, stream.get());
}

void CFileListDlg::OnViewAsImage()
{
    tagTreeNode* node = nullptr;
    if (!GetSelectedFileForPreview(node))
        return;
    std::unique_ptr<IOutStream> stream = OpenStreamOf(node);
    if (!stream)
        return;
    // The viewer itself decides whether the data is an image; false brings up the message.
    if (!PreviewDialogs().ViewAsImage(this, stream.get()))
        MessageBoxIds(this, kIdsBadImage, 0, MB_ICONINFORMATION);
}

void CFileListDlg::OnViewAsVideoAudio()
{
    tagTreeNode* node = nullptr;
    if (!GetSelectedFileForPreview(node))
        return;
    IFileSystem* reader = FoundFilesState().GetActiveFileSystem();
    std::unique_ptr<IOutStream> stream = OpenStreamOf(node);
    if (!stream)
        return;
    const char* name = stream->GetNameA();
    // The copy goes into a new folder private to the user, so it meets no file of anyone else's; the folder goes
    // with it when the view is done.
    CPreviewCopyFolder folder(CPreviewCopyFolder::SystemTempFolder());
    // The path stays empty when the private folder could not be made; the copy is then skipped and
    // the message below tells the user. A null stream asks TempCopyForPreview for the whole file.
    tagTempCopyParam param{folder.IsValid() ? folder.PathFor(name != nullptr ? name : "") : std::string(),
                           node->pRecord, nullptr};
    if (node->pRecord->u64Size >= kPreviewLimit) {
        MessageBoxIds(this, kIdsFirst10Mb, 0, MB_ICONINFORMATION);
        // A set stream makes the step copy only a fixed number of blocks from the start, so a huge
        // file doesn't have to be copied for a preview.
        param.pStream = stream.get();
    }
    bool copied = false;
    if (!param.strPath.empty()) {
        CProgressDlg progress(this);
        if (reader != nullptr)
            reader->SetClient(&progress);
        progress.Run(&CFileListDlg::TempCopyForPreview, &param, plat::LoadString(kIdsLoading), false);
        // The dialog is destroyed at the end of this block, so the reader has to drop its pointer
        // to it first.
        if (reader != nullptr)
            reader->SetClient(nullptr);
        // The file itself tells whether the copy worked, because the step removes what a failed
        // copy left behind. The number it returns isn't looked at.
        copied = plat::PathExists(param.strPath);
    }
    if (!copied) {
        MessageBoxIds(this, kIdsNoTempCopy, 0, MB_ICONINFORMATION);
        return;
    }
    DebugTrace("Run VideoAudioDlg\n");
    PreviewDialogs().ViewAsVideoAudio(this, param.strPath);
    DebugTrace("Exit VideoAudioDlg\n");
    DebugTrace("Delete File\n");
    plat::DeleteFileAt(param.strPath);
    DebugTrace("Exit function\n");
}

uint32_t CFileListDlg::TempCopyForPreview(IProgress_Client* client, void* parameter)
{
    auto* param = static_cast<tagTempCopyParam*>(parameter);
    if (param == nullptr)
        return 0;
    // No stream means the whole file: the reader saves it, and the progress comes from the client
    // set on that reader.
    if (param->pStream == nullptr) {
        IFileSystem* reader = FoundFilesState().GetActiveFileSystem();
        const ResultCode code = reader != nullptr ? AsResultCode(reader->SaveFile(param->pRecord, param->strPath))
                                                  : ResultCode::kFunctionFailed;
        // Whatever a failed copy left is ours; a name someone else took is left alone.
        if (code != ResultCode::kSuccess && code != ResultCode::kFileExists)
            plat::DeleteFileAt(param->strPath);
        return CodeNumber(code);
    }
    plat::OutFile file;
    // CreateNew doesn't replace an existing file. When it fails there is nothing to remove, so the
    // step just returns.
    if (AsResultCode(file.CreateNew(param->strPath)) != ResultCode::kSuccess)
        return 0;
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kCopyBlock]);
    if (!block) {
        file.Close();
        plat::DeleteFileAt(param->strPath);
        return 0;
    }
    client->SetMaxValue(kCopyBlocks);
    client->SetStage(0);
    client->BeginProgress();
    bool failed = false;
    for (uint32_t i = 0; i < kCopyBlocks; ++i) {
        uint64_t done = 0;
        // A read error or the end of the data stops the loop without counting as a failure, so
        // whatever could be read until then is kept for the preview.
        if (AsStreamResult(param->pStream->Read(block.get(), kCopyBlock, &done)) != StreamResult::kOk || done == 0)
            break;
        // The count is cut to the block size, so a stream that reports more than was asked for
        // can't cause a write from beyond the buffer.
        if (AsResultCode(file.Write(block.get(), static_cast<size_t>(std::min<uint64_t>(done, kCopyBlock)))) !=
            ResultCode::kSuccess) {
            failed = true;
            break;
        }
        client->SetValue(i + 1);
    }
    // Some write errors show up only on closing, so this result counts too. The file is closed
    // before it may be deleted.
    if (AsResultCode(file.Close()) != ResultCode::kSuccess)
        failed = true;
    if (failed)
        plat::DeleteFileAt(param->strPath);
    client->EndProgress();
    return 0;
}

uint32_t CFileListDlg::FilterStep(IProgress_Client* client, void* parameter)
{
    // Fits the state's filter call to the signature the progress dialog runs; the parameter is the
    // tagFileFilter on OnFilter's stack.
    return static_cast<uint32_t>(FoundFilesState().ApplyFilter(static_cast<const tagFileFilter*>(parameter), client));
}

void CFileListDlg::OnExportFilesList()
{
    // The dialog does not ask about an existing file: the one question below does, with a new name.
    std::string path = FileDialogs().ChooseNewFile(this, std::string(), plat::LoadString(kIdsExportName),
                                                   plat::LoadString(kIdsExportFilter));
    // An empty path means that no file was chosen.
    if (path.empty())
        return;
    const size_t slash = path.rfind('/');
    // Looks for the dot in the last part only: "/a.b/list" becomes "/a.b/list.txt", while
    // "/a/list.csv" stays. It comes before the existence test, which needs the final name.
    if (path.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos)
        path += ".txt";
    // Never over an existing file (or a link): the first free numbered name, as saved files get.
    std::string notice;
    if (plat::PathExists(path)) {
        std::string numbered;
        // Each try numbers the chosen path, not the previous try, and the loop ends at the first
        // free name. If none is free, numbered stays empty and the export stops.
        for (int attempt = 1; attempt < CSavingFileDlg::kMaxNameAttempts && numbered.empty(); ++attempt) {
            const std::string name = CSavingFileDlg::NumberedName(path, attempt);
            if (!plat::PathExists(name))
                numbered = name;
        }
        if (numbered.empty()) {
            ShowMessageBox(this, FormatStringId(kIdsAlreadyExists, path.c_str()), std::string(), MB_ICONERROR);
            return;
        }
        notice = FormatStringId(kIdsExportNewName, path.c_str(), numbered.c_str());
        path = numbered;
    }
    const std::string folder = FolderOf(path);
    tagFolderStorage storage = DescribeFolderStorage(folder);
    tagVolumeInfo volume;
    uint32_t bps = 512;
    // Writing onto the volume being recovered could overwrite data not yet saved, so the target's
    // disk ranges are compared with that volume's. When the volume isn't known, the ordinary
    // question is asked.
    const bool onVolume = ActiveVolume(volume, bps) && SpansOverlap(storage.Spans, VolumeSpans(volume, bps));
    if (onVolume) {
        // The notice about the new name, empty when none was needed, goes in front, so one
        // question covers both the name and the place.
        std::string text = notice + FormatStringId(kIdsOnRecoveredVolume, path.c_str(), storage.strName.c_str());
        if (ShowMessageBox(this, text, std::string(), MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
            return;
    } else {
        std::string text = notice + FormatStringId(kIdsExportQuestion, storage.strName.c_str());
        if (ShowMessageBox(this, text, std::string(), MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
    }
    plat::OutFile file;
    // The name was free when it was tested, but a file may have appeared while the question was
    // open. CreateNew then fails instead of overwriting it.
    const ResultCode created = AsResultCode(file.CreateNew(path));
    if (created == ResultCode::kFileExists) {
        ShowMessageBox(this, FormatStringId(kIdsAlreadyExists, path.c_str()), std::string(), MB_ICONERROR);
        return;
    }
    if (created != ResultCode::kSuccess) {
        ShowExportFailure(created);
        return;
    }
    // A long listing runs under the progress dialog; stopping it loses nothing, as the file is new and goes again.
    tagExportJob job{FoundFilesState().GetCurrentTree(), &file, ResultCode::kSuccess};
    {
        // The step puts its outcome into job.result, which is read after the dialog is gone; job
        // and file outlive this block.
        CProgressDlg progress(this);
        progress.SetCancellable(true);
        progress.Run(&ExportFileListStep, &job, plat::LoadString(kIdsExporting), false);
    }
    // Closed on every path, before the result is judged, because deleting comes after closing and
    // a close error means the list may be incomplete.
    const ResultCode closed = AsResultCode(file.Close());
    // The user stopped it, so the partial file goes and no message follows.
    if (job.result == ResultCode::kCancelled) {
        plat::DeleteFileAt(path);
        return;
    }
    if (job.result != ResultCode::kSuccess || closed != ResultCode::kSuccess) {
        // When both failed, the export's own error is shown rather than the one from closing.
        ShowExportFailure(job.result != ResultCode::kSuccess ? job.result : closed);
        return;
    }
    MessageBoxIds(this, kIdsMissionComplete, 0, MB_ICONINFORMATION);
}

void CFileListDlg::ShowExportFailure(ResultCode code)
{
    // Gives the error as text and as a number, so that a code with a vague description can still
    // be told apart.
    ShowMessageBox(this, FormatStringId(kIdsExportFailed, DescribeResult(code).c_str(), CodeNumber(code)),
                   std::string(), MB_ICONERROR);
}
