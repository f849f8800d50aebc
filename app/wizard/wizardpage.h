// A page of the recovery wizard: white body, a black header band with the page's title and the wizard icon.
// The title is the text of the template's title control, which is hidden.
#pragma once

#include "app/controls/dialogbase.h"
#include "app/controls/singleview.h"

#include <QFont>

// What a page may ask of the wizard that holds it: a press of Next or Back, handled after the current one.
class IWizardNavigator {
public:
    virtual ~IWizardNavigator() = default;
    virtual void ClickNext() = 0;
    virtual void ClickBack() = 0;
};

class CWizardPage : public CDialogBase, public CSingleView {
    Q_OBJECT
public:
    CWizardPage(uint32_t templateId, QWidget* parent);

    QWidget* GetWnd() override { return this; }
    void Destroy() override { DestroyWindow(); }

    // The wizard asks these before it changes page; true lets it go on.
    virtual bool OnWizardBack();
    virtual bool OnWizardNext();

    // Remembers the title control and hides it when the page and the control exist.
    void SetTitleCtrl(int id);
    const QFont& GetTitleFont() const { return m_titleFont; }

    static constexpr int kHeaderHeight = 60;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void paintEvent(QPaintEvent* event) override;

private:
    int m_titleId = 1035;
    QFont m_titleFont;
};
