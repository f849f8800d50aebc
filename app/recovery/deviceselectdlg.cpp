/*
 * Lists the volumes and disks for the current recovery module and starts a recovery on the chosen
 * one. OnViewActivate dresses the page for the module and fills the list; a row carries an index
 * into the volume manager's list, so the rows must be rebuilt after that list is refreshed. The
 * buttons go through SelectRowVolume, which stores the index in the global parameter table, and
 * then OpenSelectedDevice, whose session is given that table and no volume. The controls exist
 * from SetupTemplate on, and code that can run earlier checks m_ui.
 */
#include "app/recovery/deviceselectdlg.h"

#include "app/controls/appresources.h"
#include "app/controls/coolbutton.h"
#include "app/controls/messageboxids.h"
#include "app/controls/reportlist.h"
#include "app/controls/stringformat.h"
#include "app/recovery/deepscansettingdlg.h"
#include "app/recovery/deviceaccessnotice.h"
#include "app/recovery/devicelistctrl.h"
#include "app/recovery/recoverywords.h"
#include "app/recovery/resumerecoverydlg.h"
#include "app/session/globalparamtable.h"
#include "app/session/recoverysession.h"
#include "kernel/base/namehelpers.h"
#include "kernel/device/ideviceio.h"
#include "platform/devicetable.h"
#include "platform/stringtable.h"
#include "resources/stringids.h"

#include "ui_136.h"

#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

std::string Capacity(const tagVolumeInfo& info, IVolumeIO* volume)
{
    return CGlobalParamTable::FormatCapacity(info.u64VolumeSectors, CGlobalParamTable::GetBytesPerSector(volume));
}

std::string DeviceName(IVolumeIO* volume)
{
    std::string name;
    if (volume != nullptr)
        volume->GetDeviceName(name);
    return name;
}

// The volume's device type, 0 when it cannot be read.
uint32_t VolumeDeviceType(IVolumeIO* volume)
{
    uint32_t type = 0;
    if (volume == nullptr || AsResultCode(volume->GetDeviceType(type)) != ResultCode::kSuccess)
        return 0;
    return type;
}

// These kinds get rows of their own; FillDeviceList never places them under a disk.
bool IsTopLevelKind(uint32_t kind)
{
    return kind == kVolumeWholeDisk || kind == kVolumeStriped || kind == kVolumeSpanned || kind == kVolumeRaid5;
}

}  // namespace

// Orders by the first byte alone, taken as signed: "C:" (67) comes before "D:" (68), an empty
// letter counts as 0 and comes before both, and two strings with the same first byte are equal.
bool DriveLetterLess(const std::string& a, const std::string& b)
{
    const auto first = [](const std::string& letter) { return static_cast<int8_t>(letter.empty() ? 0 : letter[0]); };
    return first(a) < first(b);
}

CDeviceSelectDlg::CDeviceSelectDlg(QWidget* parent)
    : CColorfulPage(136, parent), m_volumeImage(QPixmap::fromImage(LoadIconResource(152, 48))),
      m_deviceImage(QPixmap::fromImage(LoadIconResource(153, 48)))
{
}

// Defaulted here, where the template's type is complete, as its unique_ptr needs for deletion.
CDeviceSelectDlg::~CDeviceSelectDlg() = default;

void CDeviceSelectDlg::SetupTemplate()
{
    m_ui = std::make_unique<Ui::Template136>();
    m_ui->setupUi(this);
    connect(m_ui->c1007, &QAbstractButton::clicked, this, [this] { OnRecover(); });
    connect(m_ui->c1009, &QAbstractButton::clicked, this, [this] { OnOpen(); });
    connect(m_ui->c1008, &QAbstractButton::clicked, this, [this] { OnRefreshList(); });
    connect(m_ui->c1021, &QAbstractButton::clicked, this, [] { CResumeRecoveryDlg::OnBackToStart(); });
    connect(m_ui->c1004, &QTreeWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
}

bool CDeviceSelectDlg::OnInitDialog()
{
    CColorfulPage::OnInitDialog();
    m_ui->c1005->setFont(BoldFont(this));
    m_ui->c1006->setFont(BoldFont(this));
    for (CCoolButton* button : std::initializer_list<CCoolButton*>{m_ui->c1007, m_ui->c1008, m_ui->c1021, m_ui->c1009})
        button->SetSounds(true, true);
    m_ui->c1009->SetNotifyId(kHintOpen);
    m_ui->c1009->SetNotifyWnd(GetHintTarget());
    m_ui->c1008->SetNotifyId(kHintRefresh);
    m_ui->c1008->SetNotifyWnd(GetHintTarget());
    // The hint id of this button depends on the module, so OnViewActivate sets it.
    m_ui->c1007->SetNotifyWnd(GetHintTarget());
    SetupReportList(m_ui->c1004);
    // Placed by hand once here, since the positions come from the page's size and not from a
    // layout; resizeEvent repeats it.
    LayoutControls();
    return true;
}

CDeviceListCtrl* CDeviceSelectDlg::GetDeviceList() const
{
    return m_ui ? m_ui->c1004 : nullptr;
}

int CDeviceSelectDlg::GetDeviceRowCount() const
{
    return m_ui ? m_ui->c1004->topLevelItemCount() : 0;
}

// The texts, hints and visible controls are set whether the page comes or goes; file systems,
// result views and the list are touched on activation alone. Without a parameter table the page is
// dressed as for undelete and the list is left as it is.
void CDeviceSelectDlg::OnViewActivate(bool activate)
{
    if (!m_ui)
        return;
    CGlobalParamTable* params = GetGlobalParams();
    const uint32_t module = params != nullptr ? params->GetRecoveryModule() : kModuleUndelete;
    // Back to a common state first, because the page serves several modules: an Open button shown,
    // greyed or given a tooltip in the advanced module must not stay so in the next one.
    m_ui->c1009->hide();
    m_ui->c1007->setText(Q(plat::LoadString(kTextRecover)));
    m_ui->c1009->setEnabled(true);
    m_ui->c1009->setToolTip(QString());
    SetInstruction(Q(plat::LoadString(kTextClickRecover)));
    switch (module) {
    case kModuleUndelete:
        m_ui->c1007->SetNotifyId(kHintUndelete);
        m_ui->c1030->hide();
        break;
    case kModuleAdvanced:
        m_ui->c1030->show();
        m_ui->c1007->SetNotifyId(kHintAdvanced);
        m_ui->c1009->show();
        m_ui->c1007->setText(Q(plat::LoadString(kTextFullScan)));
        SetInstruction(Q(plat::LoadString(kTextClickOpenOrFullScan)));
        break;
    case kModuleDeepScan:
        m_ui->c1007->SetNotifyId(kHintDeepScan);
        m_ui->c1030->show();
        break;
    default:
        break;
    }
    // Has to follow the switch, which hides the hint control for undelete; a notice shows it
    // again.
    ShowAccessNotice();
    if (!activate || params == nullptr)
        return;
    params->ReleaseFileSystems();
    // The column order here must match the numbers passed to setText: for undelete 1 is capacity
    // and 2 the device name; otherwise 1 is the kind, 2 the start sector, 3 capacity and 4 the
    // device name.
    if (module == kModuleUndelete) {
        SetReportColumns(m_ui->c1004, {{kColumnDevice, Qt::AlignLeft, 300},
                                       {kColumnCapacity, Qt::AlignLeft, 100},
                                       {kColumnInformation, Qt::AlignLeft, 300}});
    } else {
        SetReportColumns(m_ui->c1004, {{kColumnDevice, Qt::AlignLeft, 300},
                                       {kColumnType, Qt::AlignLeft, 100},
                                       {kColumnStartSector, Qt::AlignLeft, 100},
                                       {kColumnCapacity, Qt::AlignLeft, 100},
                                       {kColumnInformation, Qt::AlignLeft, 300}});
    }
    params->AppView().ResetResultViews();
    FillDeviceList();
}

void CDeviceSelectDlg::ShowAccessNotice()
{
    // Disks that this account may not read, and items of VARDAMO_DISKS that are no disk, are not listed: say which,
    // and what to do, where the page's hint stands, in every module.
    const std::string notice = DeviceAccessNotice();
    // With nothing left out, the hint keeps the text and visibility the module gave it.
    if (notice.empty())
        return;
    m_ui->c1030->setText(Q(notice));
    m_ui->c1030->setStyleSheet(QStringLiteral("color: rgb(192, 0, 0);"));
    m_ui->c1030->show();
    // The notice takes more lines than the hint: the list gives up the room below it.
    const int needed = m_ui->c1030->heightForWidth(m_ui->c1030->width());
    // A hint 40 px high that needs 70 gives 30: the list's top moves down by 30 while its bottom
    // stays. On the next call with the same text the hint is already 70 high, so grow is 0 and the
    // list does not shrink again.
    const int grow = needed - m_ui->c1030->height();
    if (grow > 0) {
        m_ui->c1030->resize(m_ui->c1030->width(), needed);
        QRect list = m_ui->c1004->geometry();
        list.setTop(list.top() + grow);
        m_ui->c1004->setGeometry(list);
    }
}

// Rebuilds the rows from the volume manager as it stands, without refreshing it. Undelete gets a
// flat list ordered by drive letter; the other modules get disks with their partitions beneath
// them.
void CDeviceSelectDlg::FillDeviceList()
{
    CDeviceListCtrl* list = m_ui->c1004;
    list->DeleteAllItems();
    // The undelete message must not linger when the list is filled for another module.
    list->SetEmptyText(QString());
    CGlobalParamTable* params = GetGlobalParams();
    if (params == nullptr)
        return;
    IAppVolumeManager* volumes = params->GetVolumeManager();
    const int32_t count = volumes->GetVolumeCount();

    if (params->GetRecoveryModule() == kModuleUndelete) {
        struct tagEntry {
            int32_t index;
            std::string letter;
        };
        std::vector<tagEntry> entries;
        for (int32_t i = 0; i < count; ++i) {
            const tagVolumeInfo* info = volumes->GetVolumeInfo(i);
            if (info != nullptr && info->u32Kind != kVolumeWholeDisk)
                entries.push_back({i, info->strDriveLetter});
        }
        // Stable, so volumes with equal first letters stay in the volume manager's order.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const tagEntry& a, const tagEntry& b) { return DriveLetterLess(a.letter, b.letter); });
        for (const tagEntry& entry : entries) {
            const tagVolumeInfo* info = volumes->GetVolumeInfo(entry.index);
            IVolumeIO* volume = volumes->GetVolumeIO(entry.index);
            // Undelete offers volumes that have a known file system, a drive letter and an open
            // volume object, and were not found by the partition search. The info pointer needs no
            // check, as its index was collected only when it was not null.
            if (info->u32Kind == kVolumeFoundPartition || info->nFsType == kFsUnknown || info->strDriveLetter.empty() ||
                volume == nullptr)
                continue;
            std::string name;
            params->GetVolumeDisplayName(volume, name);
            QTreeWidgetItem* item = list->AddRow(Q(name), m_volumeImage, entry.index, false);
            item->setText(1, Q(Capacity(*info, volume)));
            item->setText(2, Q(DeviceName(volume)));
        }
        if (list->topLevelItemCount() == 0)
            list->SetEmptyText(Q(plat::LoadString(kTextNoUndeleteVolume)));
        return;
    }

    for (int32_t i = 0; i < count; ++i) {
        const tagVolumeInfo* info = volumes->GetVolumeInfo(i);
        if (info == nullptr)
            continue;
        const uint32_t type = VolumeDeviceType(volumes->GetVolumeIO(i));
        // A volume that is not of a top-level kind is left for its disk to list. When its device
        // type is 0 the match below would refuse it, so it gets a row of its own here.
        if (!IsTopLevelKind(info->u32Kind) && type != 0)
            continue;
        AddDeviceRow(i, true);
        // Type 0 could match no partition, and the test for extents guards the front() calls
        // below.
        if (info->u32Kind != kVolumeWholeDisk || type == 0 || info->Extents.empty())
            continue;
        // The disk's partitions, indented under it.
        for (int32_t j = 0; j < count; ++j) {
            const tagVolumeInfo* part = volumes->GetVolumeInfo(j);
            if (part == nullptr || IsTopLevelKind(part->u32Kind) || part->Extents.empty())
                continue;
            const uint32_t partType = VolumeDeviceType(volumes->GetVolumeIO(j));
            // The device index counts only together with the type: index 0 of one type and index 0
            // of another are different devices. A volume with several extents is placed by its
            // first.
            if (partType != 0 && partType == type &&
                part->Extents.front().u32DeviceIndex == info->Extents.front().u32DeviceIndex)
                AddDeviceRow(j, false);
        }
    }
}

// Adds one row for the volume at this index, or none when the index is out of range or has no
// information. topLevel decides the indent, except for a whole disk, which is never indented.
void CDeviceSelectDlg::AddDeviceRow(int32_t index, bool topLevel)
{
    CGlobalParamTable* params = GetGlobalParams();
    if (params == nullptr || index < 0 || index >= params->GetVolumeManager()->GetVolumeCount())
        return;
    const tagVolumeInfo* info = params->GetVolumeManager()->GetVolumeInfo(index);
    IVolumeIO* volume = params->GetVolumeManager()->GetVolumeIO(index);
    if (info == nullptr)
        return;
    CDeviceListCtrl* list = m_ui->c1004;
    // A whole disk is named by its device, so the start-sector and device-name columns stay empty.
    if (info->u32Kind == kVolumeWholeDisk) {
        QTreeWidgetItem* item = list->AddRow(Q(DeviceName(volume)), m_deviceImage, index, false);
        item->setText(1, Q(CGlobalParamTable::GetVolumeKindName(info->u32Kind)));
        item->setText(3, Q(Capacity(*info, volume)));
        return;
    }
    std::string name;
    params->GetVolumeDisplayName(volume, name);
    QTreeWidgetItem* item = list->AddRow(Q(name), m_volumeImage, index, !topLevel);
    item->setText(1, Q(CGlobalParamTable::GetVolumeKindName(info->u32Kind)));
    // The start on the device of the first extent; further extents are not shown.
    if (!info->Extents.empty())
        item->setText(2, QString::number(info->Extents.front().u64DeviceStart));
    item->setText(3, Q(Capacity(*info, volume)));
    item->setText(4, Q(DeviceName(volume)));
}

void CDeviceSelectDlg::OnSelectionChanged()
{
    CGlobalParamTable* params = GetGlobalParams();
    // With no row selected the row is -1 and so is the entry, which leaves device false and Open
    // enabled.
    const int32_t entry = m_ui->c1004->GetItemData(m_ui->c1004->GetSelectedRow());
    bool device = false;
    if (params != nullptr && entry >= 0 && entry < params->GetVolumeManager()->GetVolumeCount()) {
        const tagVolumeInfo* info = params->GetVolumeManager()->GetVolumeInfo(entry);
        // Open is greyed for a whole disk and for no other kind.
        device = info != nullptr && info->u32Kind == kVolumeWholeDisk;
    }
    m_ui->c1009->setEnabled(!device);
    // A greyed Open says why, where the page says what to click.
    if (params == nullptr || params->GetRecoveryModule() != kModuleAdvanced)
        return;
    const QString why = device ? Q(plat::LoadString(kTextOpenNeedsVolume)) : QString();
    m_ui->c1009->setToolTip(why);
    SetInstruction(Q(plat::LoadString(device ? kTextOpenNeedsVolume : kTextClickOpenOrFullScan)));
}

void CDeviceSelectDlg::SetInstruction(const QString& text)
{
    m_ui->c1006->setText(text);
    // The words may take more lines than the instruction's place holds; the buttons below it keep theirs.
    if (m_instructionHeight < 0)
        m_instructionHeight = m_ui->c1006->height();
    const int room = m_ui->c1007->y() - m_ui->c1006->y() - 4;
    // With a template height of 40 and room for 60, text needing 30 gets 40, text needing 50 gets
    // 50 and text needing 75 is held to 60. If the room is under 40 the label still gets 40.
    const int needed = std::max(m_instructionHeight, m_ui->c1006->heightForWidth(m_ui->c1006->width()));
    m_ui->c1006->resize(m_ui->c1006->width(), std::min(needed, std::max(room, m_instructionHeight)));
}

// Checks the selected row and makes its volume the selected one. On false the user has been told
// why and the earlier selection stands. anySectorSize, which OnRecover sets for the deep scan,
// skips the sector check.
bool CDeviceSelectDlg::SelectRowVolume(bool anySectorSize)
{
    CGlobalParamTable* params = GetGlobalParams();
    const int row = m_ui->c1004->GetSelectedRow();
    const int32_t entry = m_ui->c1004->GetItemData(row);
    if (params == nullptr || row < 0 || entry < 0 || entry >= params->GetVolumeManager()->GetVolumeCount()) {
        MessageBoxIds(this, kMsgSelectDevice, 0, MB_ICONINFORMATION);
        return false;
    }
    IVolumeIO* volume = params->GetVolumeManager()->GetVolumeIO(entry);
    tagDeviceGeometry geometry;
    // A geometry that cannot be read is refused like a size other than 512. Without a volume
    // object there is nothing to ask, and the row passes.
    if (!anySectorSize && volume != nullptr &&
        (AsResultCode(volume->GetGeometry(geometry)) != ResultCode::kSuccess || geometry.u32BytesPerSector != 512)) {
        MessageBoxIds(this, kMsgSectorSize, 0, MB_ICONINFORMATION);
        return false;
    }
    params->SetSelectedVolume(entry);
    return true;
}

void CDeviceSelectDlg::OnRecover()
{
    CGlobalParamTable* params = GetGlobalParams();
    if (params == nullptr)
        return;
    const uint32_t module = params->GetRecoveryModule();
    if (!SelectRowVolume(module == kModuleDeepScan))
        return;
    // Undelete sets openVolume and advanced sets no flag at all, while the Open button differs
    // from advanced by openButton alone.
    if (module == kModuleUndelete) {
        OpenSelectedDevice(true, false, false, false, window());
    } else if (module == kModuleAdvanced) {
        OpenSelectedDevice(false, false, false, false, window());
    } else if (module == kModuleDeepScan) {
        CDeepScanSettingDlg choice(nullptr);
        // The volume is already stored at this point; cancelling the choice leaves it selected but
        // starts nothing.
        if (choice.DoModal() == IDOK)
            OpenSelectedDevice(false, true, true, false, window());
    }
}

void CDeviceSelectDlg::OnOpen()
{
    if (SelectRowVolume(false))
        OpenSelectedDevice(false, false, false, true, window());
}

void CDeviceSelectDlg::OnRefreshList()
{
    CGlobalParamTable* params = GetGlobalParams();
    if (params == nullptr)
        return;
    // The old rows still hold indexes into the former list, so the fill must follow at once.
    params->RefreshVolumes();
    FillDeviceList();
    // When the page's notice says which disks were left out and why, it says enough.
    if (params->GetVolumeManager()->GetVolumeCount() == 0 && DeviceAccessNotice().empty())
        MessageBoxIds(this, kMsgNoDevice, 0, MB_ICONERROR);
}

// Starts a session on the volume stored by SelectRowVolume, which must have succeeded first. owner
// is the window for the outcome's messages, and the result is true when the recovery is shown.
bool CDeviceSelectDlg::OpenSelectedDevice(bool openVolume, bool deep, bool deepOnly, bool openButton, QWidget* owner)
{
    CGlobalParamTable* params = GetGlobalParams();
    if (params == nullptr)
        return false;
    // What the start comes to is said before the state takes other work.
    CGlobalParamTable::CBusyScope busy(params);
    const tagRecoveryResult result = CRecoverySession(*params).Start(openVolume, deep, deepOnly, openButton);
    SayRecoveryOutcome(owner, result);
    return result.IsShown();
}

// Gives the list the width left of the button column and keeps each control's vertical place, so a
// list top lowered by ShowAccessNotice survives a resize.
void CDeviceSelectDlg::LayoutControls()
{
    if (!m_ui)
        return;
    CDeviceListCtrl* list = m_ui->c1004;
    QRect listRect = list->geometry();
    listRect.setLeft(20);
    // QRect's right edge is inclusive, hence the extra 1. For a page 800 wide and an instruction
    // 200 wide the list runs from 20 to 579 and the column starts at 590, which leaves 10 px at
    // the right.
    listRect.setRight(width() - m_ui->c1006->width() - 20 - 1);
    listRect.setBottom(height() - 10 - 1);
    list->setGeometry(listRect);
    const int x = listRect.right() + 1 + 10;
    for (QWidget* control : std::initializer_list<QWidget*>{m_ui->c1006, m_ui->c1007, m_ui->c1009, m_ui->c1021,
                                                            m_ui->c1008})
        control->move(x, control->y());
}

void CDeviceSelectDlg::resizeEvent(QResizeEvent* event)
{
    CColorfulPage::resizeEvent(event);
    LayoutControls();
}

void CDeviceSelectDlg::paintEvent(QPaintEvent* event)
{
    // The base paints first, or it could cover the frame drawn around the list.
    CColorfulPage::paintEvent(event);
    if (!m_ui)
        return;
    QPainter painter(this);
    DrawListFrame(painter, m_ui->c1004, QColor(68, 112, 173));
}
