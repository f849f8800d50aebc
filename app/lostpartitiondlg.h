// The lost-partition page (recovery page 1), which nothing shows; it keeps the recovery pages' indices.
#pragma once

#include "app/colorfulpage.h"

class CLostPartitionDlg : public CColorfulPage {
    Q_OBJECT
public:
    explicit CLostPartitionDlg(QWidget* parent = nullptr);
};
