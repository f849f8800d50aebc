/*
 * Builds the resume page on template 139 and adds nothing.
 */
#include "app/resumerecoverydlg.h"

CResumeRecoveryDlg::CResumeRecoveryDlg(QWidget* parent) : CColorfulPage(139, parent)
{
}
