// The dark button of the dialogs: the shared dark skin (bitmap 130, cell 28 x 28, border 5 x 7), white text.
#pragma once

#include "app/controls/coolbutton.h"

class CDarkButton : public CCoolButton {
    Q_OBJECT
public:
    explicit CDarkButton(QWidget* parent = nullptr);

    // The one skin of every dark button; the first dark button loads its bitmap.
    static CCoolButtonBackground* SharedSkin();
};
