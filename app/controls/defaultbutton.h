// The light button of the dialogs: the shared default skin (bitmap 131, cell 22 x 22, border 5 x 5); black text,
// white while hovered or pressed.
#pragma once

#include "app/controls/coolbutton.h"

class CDefaultButton : public CCoolButton {
    Q_OBJECT
public:
    explicit CDefaultButton(QWidget* parent = nullptr);

    // The one skin of every default button; the first default button loads its bitmap.
    static CCoolButtonBackground* SharedSkin();
};
