#include "app/deviceselectdlg.h"

CDeviceSelectDlg::CDeviceSelectDlg(QWidget* parent) : CColorfulPage(136, parent)
{
}

bool CDeviceSelectDlg::OpenSelectedDevice(bool, bool, bool, bool)
{
    // The readers and scans plug in here; until they do, no recovery starts.
    return false;
}
