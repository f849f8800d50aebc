/*
 * Keeps a page open on Enter and Escape: neither override calls its base handler, which would end
 * in EndDialog.
 */
#include "app/controls/colorfulpage.h"

#include "kernel/base/debugtrace.h"

CColorfulPage::CColorfulPage(uint32_t templateId, QWidget* parent) : CColorfulDialog(templateId, parent)
{
}

bool CColorfulPage::OnInitDialog()
{
    CColorfulDialog::OnInitDialog();
    DisableDefaultButtons(this);
    return true;
}

void CColorfulPage::OnOK()
{
}

void CColorfulPage::OnCancel()
{
    DebugTrace("CSingleView::OnCancel();\n");
}
