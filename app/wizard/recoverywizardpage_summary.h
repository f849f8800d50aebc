// The wizard's last page: the chosen device, its kind, and the recovery module the main frame will run for it.
#pragma once

#include "app/wizard/wizardpage.h"

#include <QString>

#include <memory>

class CRecoveryWizardDlg;

namespace Ui {
class Template181;
}

class CRecoveryWizardPage_Summary : public CWizardPage {
    Q_OBJECT
public:
    explicit CRecoveryWizardPage_Summary(CRecoveryWizardDlg* wizard);
    ~CRecoveryWizardPage_Summary() override;

    void OnViewActivate(bool activate) override;
    bool OnWizardBack() override;

    const QString& GetDeviceText() const { return m_strDevice; }
    const QString& GetTypeText() const { return m_strType; }
    const QString& GetModuleText() const { return m_strModule; }

protected:
    void SetupTemplate() override;
    void DoDataExchange(bool saveAndValidate) override;
    bool OnInitDialog() override;

private:
    CRecoveryWizardDlg* m_pWizard;
    std::unique_ptr<Ui::Template181> m_ui;
    QString m_strDevice;
    QString m_strType;
    QString m_strModule;
};
