// The wizard's deep-scan page: whether to use the deep scan, whether to use it alone, and the file types it looks
// for. It starts with the deep scan not used, the type tree and the "only" box disabled.
#pragma once

#include "app/wizard/wizardpage.h"

#include <memory>

class QTreeWidget;

namespace Ui {
class Template179;
}

class CRecoveryWizardPage_DeepScanSetting : public CWizardPage {
    Q_OBJECT
public:
    CRecoveryWizardPage_DeepScanSetting();
    ~CRecoveryWizardPage_DeepScanSetting() override;

    bool OnWizardNext() override;

    bool GetUseDeepScan() const { return m_bUseDeepScan; }
    bool GetDeepScanOnly() const { return m_bDeepScanOnly; }
    QTreeWidget* GetFileTypeTree() const;

protected:
    void SetupTemplate() override;
    void DoDataExchange(bool saveAndValidate) override;
    bool OnInitDialog() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void EnableChoices(bool enable);

    std::unique_ptr<Ui::Template179> m_ui;
    bool m_bDeepScanOnly = false;
    bool m_bUseDeepScan = false;
};
