// The choice of the file types a deep scan looks for: the type tree, and OK only while at least one type is
// selected in the registry.
#pragma once

#include "app/controls/colorfuldialog.h"

#include <memory>

namespace Ui {
class Template174;
}
class CRawFileTypeTreeCtrl;

class CDeepScanSettingDlg : public CColorfulDialog {
    Q_OBJECT
public:
    explicit CDeepScanSettingDlg(QWidget* parent);
    ~CDeepScanSettingDlg() override;

    CRawFileTypeTreeCtrl* GetTypeTree() const;
    // The registry's selected types.
    static int CountSelectedTypes();

protected:
    void SetupTemplate() override;
    bool OnInitDialog() override;
    void OnOK() override;

private:
    std::unique_ptr<Ui::Template174> m_ui;
};
