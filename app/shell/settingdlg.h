// The Setting dialog: the two volume-discovery switches, shown as check boxes. The caller fills both values before
// the modal run and reads them back after OK.
#pragma once

#include "app/controls/colorfuldialog.h"

#include <memory>

namespace Ui {
class Template133;
}

class CSettingDlg : public CColorfulDialog {
    Q_OBJECT
public:
    explicit CSettingDlg(QWidget* parent);
    ~CSettingDlg() override;

    bool m_bDynamicVolume = false;  // 1028 "Initiate Dynamic Volume"
    bool m_bBasicVolume = false;    // 1029 "Initiate Basic Volume"

protected:
    void SetupTemplate() override;
    void DoDataExchange(bool saveAndValidate) override;
    bool OnInitDialog() override;

private:
    std::unique_ptr<Ui::Template133> m_ui;
};
