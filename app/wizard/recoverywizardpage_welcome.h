// The wizard's first page: a greeting and "To continue, click Next.".
#pragma once

#include "app/wizard/wizardpage.h"

#include <memory>

namespace Ui {
class Template180;
}

class CRecoveryWizardPage_Welcome : public CWizardPage {
    Q_OBJECT
public:
    CRecoveryWizardPage_Welcome();
    ~CRecoveryWizardPage_Welcome() override;

protected:
    void SetupTemplate() override;

private:
    std::unique_ptr<Ui::Template180> m_ui;
};
