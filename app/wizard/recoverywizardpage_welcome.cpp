/*
 * Builds its widgets from template 180 and leaves Back and Next to the base class, which allows
 * both.
 */
#include "app/wizard/recoverywizardpage_welcome.h"

#include "ui_180.h"

CRecoveryWizardPage_Welcome::CRecoveryWizardPage_Welcome() : CWizardPage(180, nullptr)
{
}

CRecoveryWizardPage_Welcome::~CRecoveryWizardPage_Welcome() = default;

void CRecoveryWizardPage_Welcome::SetupTemplate()
{
    m_ui = std::make_unique<Ui::Template180>();
    m_ui->setupUi(this);
}
