// The resume page (recovery page 4): the saved scan results.
#pragma once

#include "app/colorfulpage.h"

class CResumeRecoveryDlg : public CColorfulPage {
    Q_OBJECT
public:
    explicit CResumeRecoveryDlg(QWidget* parent = nullptr);
};
