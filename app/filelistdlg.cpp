#include "app/filelistdlg.h"

CFileListDlg::CFileListDlg(QWidget* parent) : CColorfulPage(140, parent)
{
}

void CFileListDlg::ResetBrowser()
{
    // The browser comes with the page's own work; there is nothing to empty yet.
}
