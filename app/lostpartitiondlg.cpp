/*
 * Builds the lost-partition page by handing CColorfulPage the number 137.
 */
#include "app/lostpartitiondlg.h"

CLostPartitionDlg::CLostPartitionDlg(QWidget* parent) : CColorfulPage(137, parent)
{
}
