/*
 * Gathers the candidates of the loaded readers into m_rows when the page is shown, ranks them and
 * mirrors them into the list. OnViewActivate drives this in a fixed order: collect, rank, fill,
 * save. A list position and an m_rows index stand for the same candidate, which is how
 * GetSelectedRow turns a selection into the reader and index that OnShowFiles opens. The rows
 * borrow their readers from the reader manager, so they hold good while it keeps those readers.
 */
#include "app/recovery/filesystemscoredlg.h"

#include "app/controls/appresources.h"
#include "app/controls/darkbutton.h"
#include "app/controls/messageboxids.h"
#include "app/controls/reportlist.h"
#include "app/controls/stringformat.h"
#include "app/recovery/recoverywords.h"
#include "app/recovery/savescanresultdlg.h"
#include "app/session/globalparamtable.h"
#include "app/session/recoverysession.h"
#include "kernel/device/ideviceio.h"
#include "kernel/fs/ifilesystem.h"
#include "kernel/base/namehelpers.h"
#include "platform/stringtable.h"
#include "resources/stringids.h"

#include "ui_138.h"

#include <QPainter>

#include <algorithm>
#include <cstring>

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// The record counts sectors, so the capacity also needs the sector size of the volume its reader
// works on.
std::string SizeText(const tagPartitionCandidate& row)
{
    IVolumeIO* volume = row.pFileSystem != nullptr ? row.pFileSystem->GetVolume() : nullptr;
    return CGlobalParamTable::FormatCapacity(row.info.u64SectorCount, CGlobalParamTable::GetBytesPerSector(volume));
}

std::string FileSystemText(int32_t fsCode)
{
    return fsCode == kFsRaw ? plat::LoadString(kTextRaw) : GetFsTypeName(fsCode);
}

// The length is bounded by the array, so a label that fills szLabel without a terminator is still
// read correctly.
std::string Label(const tagFsInfo& info)
{
    return std::string(info.szLabel, strnlen(info.szLabel, sizeof info.szLabel));
}

}  // namespace

CFileSystemScoreDlg::CFileSystemScoreDlg(QWidget* parent) : CColorfulPage(138, parent)
{
    m_partitionIcon = QIcon(QPixmap::fromImage(LoadIconResource(158, 16)));
}

CFileSystemScoreDlg::~CFileSystemScoreDlg() = default;

void CFileSystemScoreDlg::SetupTemplate()
{
    m_ui = std::make_unique<Ui::Template138>();
    m_ui->setupUi(this);
    SetTextColor(m_ui->c1007, QColor(255, 0, 0));
    connect(m_ui->c1037, &QAbstractButton::clicked, this, [this] { OnShowFiles(); });
    connect(m_ui->c1021, &QAbstractButton::clicked, this, [this] { OnBack(); });
    connect(m_ui->c1028, &QAbstractButton::clicked, this, [this] { OnSaveScanResult(); });
}

bool CFileSystemScoreDlg::OnInitDialog()
{
    CColorfulPage::OnInitDialog();
    const QFont bold = BoldFont(this);
    for (QWidget* control : std::initializer_list<QWidget*>{m_ui->c1005, m_ui->c1006, m_ui->c1021, m_ui->c1037})
        control->setFont(bold);
    SetupReportList(m_ui->c1035);
    m_ui->c1035->setIconSize(QSize(16, 16));
    // The order of the columns is a contract with FillList, which writes its texts by column
    // number: 0 is the partition, 5 the suggested percentage, 7 the folder match.
    SetReportColumns(m_ui->c1035, {{kColumnPartition, Qt::AlignLeft, 90},
                                   {kColumnFileSystem, Qt::AlignLeft, 80},
                                   {kColumnLabel, Qt::AlignLeft, 130},
                                   {kColumnStartSector, Qt::AlignHCenter, 90},
                                   {kColumnSize, Qt::AlignRight, 70},
                                   {kColumnSuggested, Qt::AlignHCenter, 80},
                                   {kColumnFilesMatch, Qt::AlignHCenter, 90},
                                   {kColumnFolderMatch, Qt::AlignHCenter, 90}});
    m_ui->c1021->SetSounds(true, true);
    m_ui->c1037->SetSounds(true, true);
    return true;
}

QTreeWidget* CFileSystemScoreDlg::GetCandidateList() const
{
    return m_ui ? m_ui->c1035 : nullptr;
}

// A list position is used directly as an index into m_rows, so the result is checked against its
// size. This holds as long as the list keeps the order in which FillList added the items.
int CFileSystemScoreDlg::GetSelectedRow() const
{
    const QList<QTreeWidgetItem*> selected = m_ui->c1035->selectedItems();
    const int row = selected.isEmpty() ? -1 : m_ui->c1035->indexOfTopLevelItem(selected.front());
    return row >= 0 && static_cast<size_t>(row) < m_rows.size() ? row : -1;
}

// Strictly greater: equal scores must compare false both ways, or the sort's ordering requirement
// is broken.
bool CFileSystemScoreDlg::CompareScore(const tagPartitionCandidate& a, const tagPartitionCandidate& b)
{
    return a.Score() > b.Score();
}

// Sorts by falling score; equal scores keep the order in which the readers reported them. The
// Advanced Recovery step then changes the RAW row's stored score, not just its place, so later
// readers of Score() see the new value.
void CFileSystemScoreDlg::RankCandidates(std::vector<tagPartitionCandidate>& rows, uint32_t module)
{
    std::stable_sort(rows.begin(), rows.end(), CompareScore);
    if (module != kModuleAdvanced || rows.size() <= 5)
        return;
    // The signature scan's row comes right after the sixth.
    const int32_t score = rows[5].Score() - 1;
    // A sixth score of 1 or less would give the RAW row 0 or a negative score, which would wrap in
    // the unsigned field; the plain ranking stays then.
    if (score <= 0)
        return;
    for (tagPartitionCandidate& row : rows) {
        if (row.info.nFsCode == kFsRaw) {
            // With a sixth score of 40 the RAW row gets 39: rows scoring 40 or more come before it
            // and rows below 39 after it. One that also has 39 keeps its present order relative to
            // it.
            row.info.u32Score = static_cast<uint32_t>(score);
            std::stable_sort(rows.begin(), rows.end(), CompareScore);
            // The first RAW row alone is moved; the loop must end here because the sort has just
            // rearranged the rows it walks.
            return;
        }
    }
}

// The fraction is cut off, not rounded: 150 against a best of 200 gives 75, and 199 gives 99. The
// best row itself would come to 100 and is shown as 99, so no candidate is presented as certain.
int CFileSystemScoreDlg::SuggestedPercent(int32_t score, int32_t best)
{
    if (best <= 0)
        return 0;
    const int percent = static_cast<int>(static_cast<double>(score) / static_cast<double>(best) * 100.0);
    return percent == 100 ? 99 : percent;
}

void CFileSystemScoreDlg::OnViewActivate(bool activate)
{
    if (!activate || !m_ui)
        return;
    CGlobalParamTable* params = GetGlobalParams();
    if (params == nullptr)
        return;
    // No candidate is open while the user is choosing; OnShowFiles opens the next one.
    params->SetActiveFileSystem(nullptr);
    // The template's title speaks of the full scan; after a deep scan the page lists what the deep scan found.
    if (m_fullScanTitle.isEmpty())
        m_fullScanTitle = m_ui->c1005->text();
    m_ui->c1005->setText(params->GetRecoveryModule() == kModuleDeepScan
                             ? QString::fromStdString(plat::LoadString(kTextDeepScanFound))
                             : m_fullScanTitle);
    // Rows and list items are emptied together, because an item left over from the last showing
    // would point at the wrong row.
    m_rows.clear();
    m_ui->c1035->clear();
    KFileSystemMgr* readers = params->GetFileSystemMgr();
    for (int32_t i = 0; i < readers->GetCount(); ++i) {
        IFileSystem* reader = readers->GetAt(i);
        uint32_t count = 0;
        if (reader == nullptr || !reader->GetFsInfoCount(&count))
            continue;
        // GetFsInfo takes a signed index, so the loop also stops at INT32_MAX. This keeps the cast
        // here, and the one in OnShowFiles, from turning negative.
        for (uint32_t j = 0; j < count && j <= static_cast<uint32_t>(INT32_MAX); ++j) {
            tagPartitionCandidate row;
            row.pFileSystem = reader;
            row.u32Index = j;
            // A candidate whose record cannot be read is left out, so u32Index can differ from the
            // row's place even before ranking.
            if (reader->GetFsInfo(static_cast<int32_t>(j), &row.info))
                m_rows.push_back(row);
        }
    }
    // Ranking comes before FillList, which takes the first row's score as the best and numbers the
    // partitions by rank.
    RankCandidates(m_rows, params->GetRecoveryModule());
    FillList();
    params->AppView().RefreshTopBar();
    if (!params->IsLoadingResult())
        params->AutoSaveScanResult();
}

// Appends one item per row and does not clear the list itself, so the caller must have emptied it.
// Giving the list as parent both adds the item and hands over its ownership.
void CFileSystemScoreDlg::FillList()
{
    QTreeWidget* list = m_ui->c1035;
    // After ranking the front row has the highest score. That can be the RAW row, and the others'
    // percentages are then measured against it.
    const int32_t best = m_rows.empty() ? 0 : m_rows.front().Score();
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const tagPartitionCandidate& row = m_rows[i];
        auto* item = new QTreeWidgetItem(list);
        item->setText(0, QString("Partition%1").arg(i + 1));
        item->setIcon(0, m_partitionIcon);
        item->setText(1, Q(FileSystemText(row.info.nFsCode)));
        item->setText(2, Q(Label(row.info)));
        item->setText(3, QString::number(row.info.u64FirstSector));
        item->setText(4, Q(SizeText(row)));
        item->setText(6, QString::number(row.info.u32FilesMatched));
        item->setText(7, QString::number(row.info.u32FoldersMatched));
        uint32_t itemData = 0;
        // The RAW row leaves the Suggested column blank and carries a colour instead; item data 0
        // means the list's normal look.
        if (row.info.nFsCode != kFsRaw)
            item->setText(5, QString("%1%").arg(SuggestedPercent(row.Score(), best)));
        else
            itemData = kRawRowColor;
        item->setData(0, Qt::UserRole, itemData);
        for (int column = 0; column < list->columnCount(); ++column) {
            item->setTextAlignment(column, ReportColumnAlignment(list, column));
            // The lowest byte is red, so 0x00FF0000 splits into red 0, green 0 and blue 255.
            if (itemData != 0) {
                // The item data is a colour 0x00BBGGRR, drawn bold.
                item->setForeground(column, QColor(itemData & 0xFF, (itemData >> 8) & 0xFF, (itemData >> 16) & 0xFF));
                item->setFont(column, BoldFont(list));
            }
        }
    }
}

// Opens the candidate by its reader and the index within that reader, not by the list position,
// since ranking has mixed the candidates of different readers.
void CFileSystemScoreDlg::OnShowFiles()
{
    const int selected = GetSelectedRow();
    if (selected < 0) {
        MessageBoxIds(this, kMsgSelectPartition, 0, MB_ICONINFORMATION);
        return;
    }
    CGlobalParamTable* params = GetGlobalParams();
    if (params == nullptr)
        return;
    // Keeps the state busy until this method returns, so through both the listing and the message
    // about its outcome.
    CGlobalParamTable::CBusyScope busy(params);
    const tagPartitionCandidate& row = m_rows[static_cast<size_t>(selected)];
    SayRecoveryOutcome(this, CRecoverySession(*params).OpenCandidate(row.pFileSystem,
                                                                      static_cast<int32_t>(row.u32Index)));
}

// Any answer but Yes stays on this page with the candidates untouched.
void CFileSystemScoreDlg::OnBack()
{
    if (MessageBoxIds(this, kMsgReturnToDevices, 0, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    CGlobalParamTable* params = GetGlobalParams();
    if (params == nullptr)
        return;
    // The volumes are refreshed before the switch because the device page rebuilds its list from
    // them when it is shown.
    params->RefreshVolumes();
    params->AppView().ShowRecoveryPage(kDevicePage);
}

// Cancelling the dialog ends quietly. Both a failed save and an absent application state lead to
// the error message, which names the chosen path.
void CFileSystemScoreDlg::OnSaveScanResult()
{
    CSaveScanResultDlg dialog(nullptr);
    if (dialog.DoModal() != IDOK)
        return;
    CGlobalParamTable* params = GetGlobalParams();
    if (params != nullptr && params->SaveScanResult(dialog.GetPath()))
        return;
    ShowMessageBox(this, FormatStringId(kMsgSaveFailed, dialog.GetPath().c_str()), std::string(), MB_ICONERROR);
}

void CFileSystemScoreDlg::resizeEvent(QResizeEvent* event)
{
    CColorfulPage::resizeEvent(event);
    // A resize can arrive before SetupTemplate has created the controls.
    if (!m_ui)
        return;
    LayoutRightColumn(this, {m_ui->c1006, m_ui->c1037, m_ui->c1021, m_ui->c1028, m_ui->c1007},
                      {m_ui->c1005, m_ui->c1035}, m_ui->c1035, 20);
}

void CFileSystemScoreDlg::paintEvent(QPaintEvent* event)
{
    CColorfulPage::paintEvent(event);
    if (!m_ui)
        return;
    QPainter painter(this);
    DrawListFrame(painter, m_ui->c1035);
}
