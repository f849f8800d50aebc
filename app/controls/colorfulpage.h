// A page of the program made from a dialog template: shown and hidden by a page manager. Enter does nothing and
// Escape only writes a trace line, so neither ever closes or hides the page.
#pragma once

#include "app/controls/colorfuldialog.h"
#include "app/controls/singleview.h"

class CColorfulPage : public CColorfulDialog, public CSingleView {
    Q_OBJECT
public:
    CColorfulPage(uint32_t templateId, QWidget* parent);

    QWidget* GetWnd() override { return this; }
    void Destroy() override { DestroyWindow(); }

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
};
