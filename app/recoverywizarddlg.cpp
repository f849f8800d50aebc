#include "app/recoverywizarddlg.h"

#include "app/messageboxids.h"

CRecoveryWizardDlg::CRecoveryWizardDlg(QWidget* parent) : CColorfulDialog(177, parent)
{
}

bool CRecoveryWizardDlg::OnInitDialog()
{
    CColorfulDialog::OnInitDialog();
    // The wizard's pages plug in here; until they do, the wizard ends as if cancelled.
    EndDialog(IDCANCEL);
    return true;
}
