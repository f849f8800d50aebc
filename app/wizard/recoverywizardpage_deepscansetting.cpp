#include "app/wizard/recoverywizardpage_deepscansetting.h"

#include "app/controls/appsettings.h"
#include "resources/stringids.h"

#include "ui_179.h"

CRecoveryWizardPage_DeepScanSetting::CRecoveryWizardPage_DeepScanSetting()
    : CWizardPage(179, nullptr)
{
}

CRecoveryWizardPage_DeepScanSetting::~CRecoveryWizardPage_DeepScanSetting() = default;

void CRecoveryWizardPage_DeepScanSetting::SetupTemplate()
{
    m_ui = std::make_unique<Ui::Template179>();
    m_ui->setupUi(this);
    // The group box frames the tree and the box without covering them.
    m_ui->c1037->lower();
    connect(m_ui->c1023, &QAbstractButton::clicked, this, [this] { EnableChoices(true); });
    connect(m_ui->c1024, &QAbstractButton::clicked, this, [this] { EnableChoices(false); });
}

QTreeWidget* CRecoveryWizardPage_DeepScanSetting::GetFileTypeTree() const
{
    return m_ui ? m_ui->c1025 : nullptr;
}

void CRecoveryWizardPage_DeepScanSetting::EnableChoices(bool enable)
{
    m_ui->c1025->setEnabled(enable);
    m_ui->c1028->setEnabled(enable);
}

void CRecoveryWizardPage_DeepScanSetting::DoDataExchange(bool saveAndValidate)
{
    if (saveAndValidate) {
        m_bDeepScanOnly = m_ui->c1028->isChecked();
        m_bUseDeepScan = m_ui->c1023->isChecked();
    } else {
        m_ui->c1028->setChecked(m_bDeepScanOnly);
        m_ui->c1023->setChecked(m_bUseDeepScan);
    }
}

bool CRecoveryWizardPage_DeepScanSetting::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    m_ui->c1027->SetURL(CAppSettings::WebUrl(kPageWizardDeepScan));
    UpdateData(false);
    EnableChoices(false);
    m_ui->c1024->setChecked(true);
    return true;
}

bool CRecoveryWizardPage_DeepScanSetting::OnWizardNext()
{
    return UpdateData(true);
}

void CRecoveryWizardPage_DeepScanSetting::resizeEvent(QResizeEvent* event)
{
    CWizardPage::resizeEvent(event);
    if (!m_ui)
        return;
    // Everything moves sideways so that the title stands in the middle; the tree and the group box reach down to
    // the page's bottom. The move is measured from the title's place, so a second resize moves nothing more.
    QWidget* title = m_ui->c1035;
    const int shift = (width() - title->width()) / 2 - title->x();
    const int bottom = height();
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        QRect place = child->geometry().translated(shift, 0);
        if (child == m_ui->c1025)
            place.setBottom(bottom - 10 - 1);
        else if (child == m_ui->c1037)
            place.setBottom(bottom - 5 - 1);
        child->setGeometry(place);
    }
}
