// A box with one line of text, shown without a parent while the found-files page filters its list. Its users
// create it modelessly, centre, show and paint it, do the work, and destroy it.
#pragma once

#include "app/controls/colorfuldialog.h"

#include <memory>

namespace Ui {
class Template173;
}
class QLabel;

class CWaitingDlg : public CColorfulDialog {
    Q_OBJECT
public:
    explicit CWaitingDlg(QWidget* parent = nullptr);
    ~CWaitingDlg() override;

    QLabel* GetMessageStatic() const;

protected:
    void SetupTemplate() override;

private:
    std::unique_ptr<Ui::Template173> m_ui;
};
