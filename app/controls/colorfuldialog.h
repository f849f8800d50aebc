// The common dialog: pale blue background, black transparent text on its controls.
#pragma once

#include "app/controls/dialogbase.h"

#include <QColor>

#include <string>

class CColorfulDialog : public CDialogBase {
    Q_OBJECT
public:
    CColorfulDialog(uint32_t templateId, QWidget* parent);

    // RGB(234,240,254): the background of every dialog and of the links.
    static QColor BackgroundColor() { return QColor(234, 240, 254); }

    // The message box of this dialog.
    int MessageBox(const std::string& text, const std::string& caption, uint32_t flags);

protected:
    // Fills the client area with the background colour; derived classes draw on top after calling it.
    void paintEvent(QPaintEvent* event) override;
};
