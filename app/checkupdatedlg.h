// The update check: asks the web server for the newest version at start and from the about panel's button.
#pragma once

#include "app/dialogbase.h"

class CCheckUpdateDlg : public CDialogBase {
    Q_OBJECT
public:
    explicit CCheckUpdateDlg(QWidget* parent);

protected:
    bool OnInitDialog() override;
};
