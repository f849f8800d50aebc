// The recovery wizard: leads through the choice of a volume and of the deep scan, leaves the volume selected in
// the application state and holds the three answers that the main frame turns into a recovery. Its four pages are
// members; the page array only points at them.
#pragma once

#include "app/controls/colorfuldialog.h"
#include "app/wizard/recoverywizardpage_deepscansetting.h"
#include "app/wizard/recoverywizardpage_selectdevice.h"
#include "app/wizard/recoverywizardpage_summary.h"
#include "app/wizard/recoverywizardpage_welcome.h"
#include "app/controls/viewarray.h"

#include <memory>

class CDarkButton;

namespace Ui {
class Template177;
}

class CRecoveryWizardDlg : public CColorfulDialog, public IWizardNavigator {
    Q_OBJECT
public:
    explicit CRecoveryWizardDlg(QWidget* parent);
    ~CRecoveryWizardDlg() override;

    // The page array, with the contract of a page manager.
    virtual bool AddPage(CWizardPage* page);
    // False for an index outside the array; else the page's window is destroyed and the page leaves the array.
    virtual bool RemovePageAt(int index);
    virtual bool RemovePage(CWizardPage* page);
    // Hides every other page (deactivating the visible ones) and shows, then activates, the page at the index.
    virtual void SetActivePageAt(int index);
    // As SetActivePageAt, but the chosen page is activated before it is shown.
    virtual void SetActivePage(CWizardPage* page);
    virtual void RemoveAllPages();
    // The first page in array order that is not hidden, else null (-1).
    virtual CWizardPage* GetActivePage();
    virtual int GetActiveIndex();
    int GetPageCount() const { return m_pages.Count(); }

    // A press of Next or Back, handled after the current one.
    void ClickNext() override;
    void ClickBack() override;

    // "Only recover file from accidental deletion."
    bool GetOnlyDeleted() const { return m_pageDevice.GetOnlyDeleted(); }
    // 1 when "Use Deep Scan function" is chosen, else 0.
    bool GetUseDeepScan() const { return m_pageDeepScan.GetUseDeepScan(); }
    // "Use Deep Scan only"
    bool GetDeepScanOnly() const { return m_pageDeepScan.GetDeepScanOnly(); }

    CRecoveryWizardPage_SelectDevice* GetDevicePage() { return &m_pageDevice; }
    CRecoveryWizardPage_DeepScanSetting* GetDeepScanPage() { return &m_pageDeepScan; }
    CRecoveryWizardPage_Summary* GetSummaryPage() { return &m_pageSummary; }
    // Back (1034), Next (1035) and Cancel (2).
    CDarkButton* GetButton(int id) const;

protected:
    void SetupTemplate() override;
    bool OnInitDialog() override;
    // Enter does nothing: only Next ends the wizard with OK.
    void OnOK() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayoutPages();
    void OnBack();
    void OnNext();

    std::unique_ptr<Ui::Template177> m_ui;
    CRecoveryWizardPage_Welcome m_pageWelcome;
    CRecoveryWizardPage_SelectDevice m_pageDevice;
    CRecoveryWizardPage_DeepScanSetting m_pageDeepScan;
    CRecoveryWizardPage_Summary m_pageSummary;
    TViewArray<CWizardPage> m_pages;
};
