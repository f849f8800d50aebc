// The wizard's device page: every volume and physical device of the volume list, and the "only deleted files"
// box, which can be checked only for a volume with a known file system. Next selects the chosen volume in the
// application state; with the box checked the deep-scan page is passed straight through.
#pragma once

#include "app/wizard/wizardpage.h"

#include <QImage>

#include <memory>

class QCheckBox;
class QTreeWidget;

namespace Ui {
class Template178;
}

class CRecoveryWizardPage_SelectDevice : public CWizardPage {
    Q_OBJECT
public:
    explicit CRecoveryWizardPage_SelectDevice(IWizardNavigator* wizard);
    ~CRecoveryWizardPage_SelectDevice() override;

    // Lists every entry of the volume list that has a volume, in list order.
    void FillDeviceList();
    bool OnWizardNext() override;

    // The answer taken when Next was pressed.
    bool GetOnlyDeleted() const { return m_bOnlyDeleted; }
    // The box as it is now.
    bool IsOnlyDeletedChecked() const;
    QTreeWidget* GetDeviceList() const;
    QCheckBox* GetOnlyDeletedBox() const;

protected:
    void SetupTemplate() override;
    void DoDataExchange(bool saveAndValidate) override;
    bool OnInitDialog() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnSelectionChanged();

    IWizardNavigator* m_pWizard;
    std::unique_ptr<Ui::Template178> m_ui;
    QImage m_volumeBitmap;
    QImage m_deviceBitmap;
    bool m_bOnlyDeleted = false;
};
