/*
 * Builds the candidate page by handing CColorfulPage the number 138.
 */
#include "app/filesystemscoredlg.h"

CFileSystemScoreDlg::CFileSystemScoreDlg(QWidget* parent) : CColorfulPage(138, parent)
{
}
