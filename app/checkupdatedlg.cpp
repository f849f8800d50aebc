#include "app/checkupdatedlg.h"

#include "app/messageboxids.h"

CCheckUpdateDlg::CCheckUpdateDlg(QWidget* parent) : CDialogBase(171, parent)
{
}

bool CCheckUpdateDlg::OnInitDialog()
{
    CDialogBase::OnInitDialog();
    // The network check plugs in here. Until it does, the check ends at once the way a failed check ends:
    // with Cancel, no newer version, and the program goes on.
    EndDialog(IDCANCEL);
    return true;
}
