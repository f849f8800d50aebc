/*
 * Moves the two volume switches between the dialog's public fields and its check boxes, and routes
 * the two buttons to OnOK and OnCancel.
 */
#include "app/shell/settingdlg.h"

#include "app/controls/defaultbutton.h"

#include "ui_133.h"

CSettingDlg::CSettingDlg(QWidget* parent) : CColorfulDialog(133, parent)
{
}

CSettingDlg::~CSettingDlg() = default;

void CSettingDlg::SetupTemplate()
{
    m_ui = std::make_unique<Ui::Template133>();
    m_ui->setupUi(this);
    m_ui->c1->setDefault(true);
    connect(m_ui->c1, &QAbstractButton::clicked, this, [this] { OnOK(); });
    connect(m_ui->c2, &QAbstractButton::clicked, this, [this] { OnCancel(); });
}

void CSettingDlg::DoDataExchange(bool saveAndValidate)
{
    // True copies the boxes into the fields and false fills the boxes from them, so a field
    // changed after the fill shows only at the next exchange with false.
    if (saveAndValidate) {
        m_bDynamicVolume = m_ui->c1028->isChecked();
        m_bBasicVolume = m_ui->c1029->isChecked();
    } else {
        m_ui->c1028->setChecked(m_bDynamicVolume);
        m_ui->c1029->setChecked(m_bBasicVolume);
    }
}

bool CSettingDlg::OnInitDialog()
{
    CColorfulDialog::OnInitDialog();
    CenterWindow();
    return true;
}
