// The recovery wizard: leads through the choice of a volume and of the deep scan, leaves the volume selected in
// the application state and holds the three answers that the main frame turns into a recovery.
#pragma once

#include "app/colorfuldialog.h"

class CRecoveryWizardDlg : public CColorfulDialog {
    Q_OBJECT
public:
    explicit CRecoveryWizardDlg(QWidget* parent);

    // "Only recover file from accidental deletion."
    bool GetOnlyDeleted() const { return m_bOnlyDeleted; }
    // 1 when "Use Deep Scan function" is chosen, else 0.
    bool GetUseDeepScan() const { return m_bUseDeepScan; }
    // "Use Deep Scan only"
    bool GetDeepScanOnly() const { return m_bDeepScanOnly; }

protected:
    bool OnInitDialog() override;

private:
    bool m_bOnlyDeleted = false;
    bool m_bUseDeepScan = false;
    bool m_bDeepScanOnly = false;
};
