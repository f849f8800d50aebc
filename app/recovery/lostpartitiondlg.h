// The lost-partition page (recovery page 1): it keeps the recovery pages' indices 0 to 4, and nothing shows it.
// Its template's controls are bound, but it lists nothing and none of its buttons does anything.
#pragma once

#include "app/controls/colorfulpage.h"

#include <memory>

namespace Ui {
class Template137;
}

class CLostPartitionDlg : public CColorfulPage {
    Q_OBJECT
public:
    explicit CLostPartitionDlg(QWidget* parent = nullptr);
    ~CLostPartitionDlg() override;

protected:
    void SetupTemplate() override;

private:
    std::unique_ptr<Ui::Template137> m_ui;
};
