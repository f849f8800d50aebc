/*
 * Shows the selected volume's name and kind and the module that fits it, worked out afresh at each
 * activation of the page. OnViewActivate reads the selected volume from the global parameters and
 * the check box straight from the device page, fills the three strings and has UpdateData(false)
 * put them in the controls. The module is only displayed here, not started.
 */
#include "app/wizard/recoverywizardpage_summary.h"

#include "app/session/globalparamtable.h"
#include "app/wizard/recoverywizardpage_selectdevice.h"
#include "kernel/base/volumeinfo.h"

#include "ui_181.h"

// Neither pointer is owned. The device page is used without a null test, so it must exist for as
// long as this page does.
CRecoveryWizardPage_Summary::CRecoveryWizardPage_Summary(IWizardNavigator* wizard,
                                                         const CRecoveryWizardPage_SelectDevice* devicePage)
    : CWizardPage(181, nullptr), m_pWizard(wizard), m_pDevicePage(devicePage)
{
}

CRecoveryWizardPage_Summary::~CRecoveryWizardPage_Summary() = default;

void CRecoveryWizardPage_Summary::SetupTemplate()
{
    m_ui = std::make_unique<Ui::Template181>();
    m_ui->setupUi(this);
}

void CRecoveryWizardPage_Summary::DoDataExchange(bool saveAndValidate)
{
    if (saveAndValidate) {
        m_strDevice = m_ui->c1008->text();
        m_strType = m_ui->c1010->text();
        m_strModule = m_ui->c1012->text();
    } else {
        m_ui->c1008->setText(m_strDevice);
        m_ui->c1010->setText(m_strType);
        m_ui->c1012->setText(m_strModule);
    }
}

bool CRecoveryWizardPage_Summary::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    // The casts give the braced list one element type, which the loop needs.
    for (QWidget* value : {static_cast<QWidget*>(m_ui->c1008), static_cast<QWidget*>(m_ui->c1010),
                           static_cast<QWidget*>(m_ui->c1012)})
        value->setFont(bold);
    return true;
}

void CRecoveryWizardPage_Summary::OnViewActivate(bool activate)
{
    CGlobalParamTable* params = GetGlobalParams();
    IVolumeIO* volume = activate && params != nullptr ? params->GetSelectedVolumeIO() : nullptr;
    // On deactivation, or with no selected volume, the earlier texts stay as they are.
    if (volume == nullptr)
        return;
    const bool onlyDeleted = m_pDevicePage->IsOnlyDeletedChecked();
    std::string device;
    params->GetVolumeDisplayName(volume, device);
    m_strDevice = QString::fromStdString(device);
    // A kind that cannot be read is no whole device.
    uint32_t kind = 0;
    if (AsResultCode(volume->GetVolumeKind(kind)) != ResultCode::kSuccess)
        kind = 0;
    m_strType = QString::fromStdString(CGlobalParamTable::GetVolumeKindName(kind));
    // The whole-disk test comes first, so the box counts only for other kinds: checked gives the
    // undelete module, unchecked the advanced one.
    const uint32_t module = kind == kVolumeWholeDisk ? kModuleDeepScan : onlyDeleted ? kModuleUndelete : kModuleAdvanced;
    m_strModule = QString::fromStdString(CGlobalParamTable::GetModuleName(module));
    UpdateData(false);
}

bool CRecoveryWizardPage_Summary::OnWizardBack()
{
    // Takes the user past the deep-scan page on the way back too, matching the extra Next of the
    // device page.
    if (m_pDevicePage->IsOnlyDeletedChecked())
        m_pWizard->ClickBack();
    return true;
}
