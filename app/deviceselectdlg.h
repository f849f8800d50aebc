// The device page (recovery page 0): the attached devices and volumes, and the start of every recovery.
#pragma once

#include "app/colorfulpage.h"

class CDeviceSelectDlg : public CColorfulPage {
    Q_OBJECT
public:
    explicit CDeviceSelectDlg(QWidget* parent = nullptr);

    // The number of rows of the device list.
    int GetDeviceRowCount() const { return m_rowCount; }

    // Starts a recovery on the selected volume of the application state; true when a result page is shown.
    static bool OpenSelectedDevice(bool openVolume, bool deep, bool deepOnly, bool openButton);

private:
    int m_rowCount = 0;
};
