// The wizard's last page: the chosen device, its kind, and the recovery module the main frame will run for it.
#pragma once

#include "app/wizard/wizardpage.h"

#include <QString>

#include <memory>

class CRecoveryWizardPage_SelectDevice;

namespace Ui {
class Template181;
}

class CRecoveryWizardPage_Summary : public CWizardPage {
    Q_OBJECT
public:
    // The summary of the answers on the device page, in the wizard.
    CRecoveryWizardPage_Summary(IWizardNavigator* wizard, const CRecoveryWizardPage_SelectDevice* devicePage);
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
    IWizardNavigator* m_pWizard;
    const CRecoveryWizardPage_SelectDevice* m_pDevicePage;
    std::unique_ptr<Ui::Template181> m_ui;
    QString m_strDevice;
    QString m_strType;
    QString m_strModule;
};
