// A dialog built from a template: modeless (a child page or a window of its own) or modal. Its controls carry the
// object name "c<id>" of their control id. The derived class builds the template (SetupTemplate), exchanges its
// values (DoDataExchange) and initialises itself (OnInitDialog); Enter and Escape arrive as OnOK and OnCancel.
#pragma once

#include <QDialog>

#include <cstdint>

class CDialogBase : public QDialog {
    Q_OBJECT
public:
    CDialogBase(uint32_t templateId, QWidget* parent);

    uint32_t GetTemplateId() const { return m_templateId; }

    // Modeless: builds the template as a hidden child of the parent, or as a hidden window of its own without a
    // parent, then initialises. False when the dialog already has a window.
    bool Create(QWidget* parent);
    // Modal: builds the template, initialises, and runs until EndDialog. A dialog that ends itself inside its own
    // initialisation returns at once without a loop. Returns the value given to EndDialog (IDOK, IDCANCEL, ...).
    int DoModal();
    void EndDialog(int result);

    // True between Create (or the modal run) and DestroyWindow (or the end of the modal run).
    bool HasWindow() const { return m_bWindow; }
    // Hides the dialog and ends its window; the object and its controls stay.
    void DestroyWindow();

    // The template's control with this id (a direct child named "c<id>"), or null.
    QWidget* GetDlgItem(int id) const;
    // Exchanges the values with the controls: true reads them from the controls, false puts them there.
    bool UpdateData(bool saveAndValidate);
    // Centres the dialog over the widget's window (its owner when null), or over the screen without either.
    void CenterWindow(QWidget* over = nullptr);

    // Enter and Escape (and a dialog's close box): OnOK and OnCancel.
    void accept() override;
    void reject() override;

    // No push button of the widget (or its children) acts as a default button, so Enter presses none.
    static void DisableDefaultButtons(QWidget* widget);

protected:
    // Creates the template's controls (the generated setupUi); the default creates none.
    virtual void SetupTemplate();
    virtual void DoDataExchange(bool saveAndValidate);
    // The default exchanges the values into the controls and returns true.
    virtual bool OnInitDialog();
    // Enter: the default reads the values back and ends with IDOK.
    virtual void OnOK();
    // Escape: the default ends with IDCANCEL.
    virtual void OnCancel();

private:
    void BuildWindow();

    uint32_t m_templateId;
    bool m_bBuilt = false;
    bool m_bWindow = false;
    bool m_bInLoop = false;
    bool m_bEnded = false;
    int m_result = 0;
};
