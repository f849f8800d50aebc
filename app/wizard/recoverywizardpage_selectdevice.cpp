/*
 * Lists the entries of the volume manager in a tree and turns the chosen row into the
 * application's selected volume. SetupTemplate builds the widgets, OnInitDialog sets up the
 * columns, and FillDeviceList adds the rows. Column 0 of a row holds its volume-list index under
 * Qt::UserRole; OnSelectionChanged and OnWizardNext read that index back, not the row's position.
 * The getters and resizeEvent cope with a page whose widgets do not exist yet, while the other
 * methods need SetupTemplate to have run.
 */
#include "app/wizard/recoverywizardpage_selectdevice.h"

#include "app/controls/appresources.h"
#include "app/controls/messageboxids.h"
#include "app/session/globalparamtable.h"
#include "kernel/device/ideviceio.h"
#include "kernel/base/namehelpers.h"
#include "kernel/base/volumeinfo.h"

#include "resources/stringids.h"

#include "ui_178.h"

#include <QHeaderView>
#include <QPixmap>

namespace {

constexpr int kImageSize = 48;

// The bitmap with its yellow background made transparent.
QIcon ListImage(const QImage& bitmap)
{
    // Without a bitmap the row gets an empty icon and is still listed.
    if (bitmap.isNull())
        return QIcon();
    QPixmap pixmap = QPixmap::fromImage(bitmap);
    // Only an exact match is masked out: a pixel of (255, 255, 0) turns transparent, one of (254,
    // 255, 0) stays visible.
    pixmap.setMask(pixmap.createMaskFromColor(QColor(255, 255, 0)));
    return QIcon(pixmap);
}

}  // namespace

// The bitmaps are loaded once here and turned into icons on each fill. The wizard pointer is not
// owned and must stay valid while Next can be pressed.
CRecoveryWizardPage_SelectDevice::CRecoveryWizardPage_SelectDevice(IWizardNavigator* wizard)
    : CWizardPage(178, nullptr), m_pWizard(wizard), m_volumeBitmap(LoadBitmapResource(152)),
      m_deviceBitmap(LoadBitmapResource(153))
{
}

// Defined here because the header only declares Ui::Template178, and unique_ptr needs the complete
// type to delete it.
CRecoveryWizardPage_SelectDevice::~CRecoveryWizardPage_SelectDevice() = default;

void CRecoveryWizardPage_SelectDevice::SetupTemplate()
{
    m_ui = std::make_unique<Ui::Template178>();
    m_ui->setupUi(this);
    // Also fires when the selection becomes empty, which is why the handler tests for that first.
    connect(m_ui->c1004, &QTreeWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
}

QTreeWidget* CRecoveryWizardPage_SelectDevice::GetDeviceList() const
{
    return m_ui ? m_ui->c1004 : nullptr;
}

QCheckBox* CRecoveryWizardPage_SelectDevice::GetOnlyDeletedBox() const
{
    return m_ui ? m_ui->c1028 : nullptr;
}

bool CRecoveryWizardPage_SelectDevice::IsOnlyDeletedChecked() const
{
    // Reads the box itself, so it can differ from m_bOnlyDeleted, which changes only in a saving
    // data exchange. It is false before the template is set up.
    return m_ui && m_ui->c1028->isChecked();
}

void CRecoveryWizardPage_SelectDevice::DoDataExchange(bool saveAndValidate)
{
    if (saveAndValidate)
        m_bOnlyDeleted = m_ui->c1028->isChecked();
    else
        m_ui->c1028->setChecked(m_bOnlyDeleted);
}

bool CRecoveryWizardPage_SelectDevice::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    CGlobalParamTable* params = GetGlobalParams();
    // Done before the list is filled, as is the reset of the result views below. Without global
    // parameters this is skipped and the list stays empty.
    if (params != nullptr)
        params->ReleaseFileSystems();

    QTreeWidget* list = m_ui->c1004;
    list->setIconSize(QSize(kImageSize, kImageSize));
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The labels also create the four columns, so they come before the widths; the loop bound must
    // follow any change in their number.
    list->setHeaderLabels({"Device", "Type", "Capacity", "Information"});
    const int widths[] = {200, 100, 100, 300};
    for (int column = 0; column < 4; ++column)
        list->setColumnWidth(column, widths[column]);
    list->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    list->header()->setSectionsClickable(false);

    ApplicationView().ResetResultViews();
    FillDeviceList();
    return true;
}

// Can be called again at will: the old rows go first, even when there is no volume manager to
// supply new ones.
void CRecoveryWizardPage_SelectDevice::FillDeviceList()
{
    QTreeWidget* list = m_ui->c1004;
    list->clear();
    CGlobalParamTable* params = GetGlobalParams();
    IAppVolumeManager* volumes = params != nullptr ? params->GetVolumeManager() : nullptr;
    if (volumes == nullptr)
        return;
    const QIcon volumeImage = ListImage(m_volumeBitmap);
    const QIcon deviceImage = ListImage(m_deviceBitmap);
    for (int32_t i = 0; i < volumes->GetVolumeCount(); ++i) {
        const tagVolumeInfo* entry = volumes->GetVolumeInfo(i);
        IVolumeIO* volume = volumes->GetVolumeIO(i);
        // A skipped entry leaves no gap in the list, so row positions and volume indexes can
        // differ.
        if (entry == nullptr || volume == nullptr)
            continue;
        const uint32_t bytesPerSector = CGlobalParamTable::GetBytesPerSector(volume);
        std::string name;
        params->GetVolumeDisplayName(volume, name);
        // The constructor appends the row to the list, which then owns it.
        auto* row = new QTreeWidgetItem(list);
        row->setText(0, QString::fromStdString(name));
        // With entries 0, 1 and 2 and entry 1 skipped, the second row stores 2.
        row->setData(0, Qt::UserRole, i);
        row->setText(1, QString::fromStdString(CGlobalParamTable::GetVolumeKindName(entry->u32Kind)));
        row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        row->setText(2, QString::fromStdString(CGlobalParamTable::FormatCapacity(entry->u64VolumeSectors, bytesPerSector)));
        // A whole disk leaves the information column empty; other kinds show there the device name
        // that the volume reports.
        if (entry->u32Kind == kVolumeWholeDisk) {
            row->setIcon(0, deviceImage);
        } else {
            row->setIcon(0, volumeImage);
            std::string device;
            volume->GetDeviceName(device);
            row->setText(3, QString::fromStdString(device));
        }
    }
}

void CRecoveryWizardPage_SelectDevice::OnSelectionChanged()
{
    const QList<QTreeWidgetItem*> selected = m_ui->c1004->selectedItems();
    if (selected.isEmpty())
        return;
    // Cleared before the new row is judged, because OnWizardNext looks only at the check mark: a
    // mark left on a disabled box would still skip a page.
    m_ui->c1028->setChecked(false);
    CGlobalParamTable* params = GetGlobalParams();
    IAppVolumeManager* volumes = params != nullptr ? params->GetVolumeManager() : nullptr;
    const int32_t index = selected.front()->data(0, Qt::UserRole).toInt();
    bool enable = false;
    // The index dates from the last fill, so it is checked against the present count before use.
    if (volumes != nullptr && index >= 0 && index < volumes->GetVolumeCount()) {
        IVolumeIO* volume = volumes->GetVolumeIO(index);
        const tagVolumeInfo* entry = volumes->GetVolumeInfo(index);
        if (volume != nullptr && entry != nullptr && entry->nFsType != kFsUnknown) {
            uint32_t kind = 0;
            // A kind that cannot be read does not block the box; only a successful read that says
            // whole disk keeps it disabled.
            enable = !(AsResultCode(volume->GetVolumeKind(kind)) == ResultCode::kSuccess && kind == kVolumeWholeDisk);
        }
    }
    m_ui->c1028->setEnabled(enable);
}

bool CRecoveryWizardPage_SelectDevice::OnWizardNext()
{
    // Runs before the selection test, so m_bOnlyDeleted is updated even when the page refuses to
    // go on.
    UpdateData(true);
    const QList<QTreeWidgetItem*> selected = m_ui->c1004->selectedItems();
    if (!selected.isEmpty()) {
        if (CGlobalParamTable* params = GetGlobalParams())
            params->SetSelectedVolume(selected.front()->data(0, Qt::UserRole).toInt());
        // The extra press is handled after this one, and so leaves the deep-scan page that this
        // one opens. OnWizardBack of the summary page does the same in the other direction.
        if (m_ui->c1028->isChecked())
            m_pWizard->ClickNext();
        return true;
    }
    MessageBoxIds(this, kMsgSelectDevice, 0, MB_ICONINFORMATION);
    // False keeps the wizard on this page until a row is selected.
    return false;
}

// QRect's right and bottom are inclusive, hence + 1 to get the outer edge and - 1 to go back. On a
// page of 500 x 400, c1005 takes y 60 to 89, the list 90 to 374 and the box 380 to 394, all from x
// 5 to 494.
void CRecoveryWizardPage_SelectDevice::resizeEvent(QResizeEvent* event)
{
    CWizardPage::resizeEvent(event);
    if (!m_ui)
        return;
    const QRect client = rect();
    const int left = client.left() + 5;
    const int right = client.right() + 1 - 5;
    const int bottom = client.bottom() + 1;
    const int top = client.top() + kHeaderHeight;
    m_ui->c1005->setGeometry(QRect(QPoint(left, top), QPoint(right - 1, top + 30 - 1)));
    m_ui->c1004->setGeometry(QRect(QPoint(left, top + 30), QPoint(right - 1, bottom - 25 - 1)));
    m_ui->c1028->setGeometry(QRect(QPoint(left, bottom - 20), QPoint(right - 1, bottom - 5 - 1)));
}
