// A page manager that is itself a page: the recovery page, which holds the five recovery pages.
#pragma once

#include "app/controls/multiviewmanager.h"
#include "app/controls/singleview.h"

class CBothViewAndManager : public CMultiViewManager, public CSingleView {
    Q_OBJECT
public:
    explicit CBothViewAndManager(QWidget* parent = nullptr);

    QWidget* GetWnd() override { return this; }
    // Escape never closes a page: only a trace line.
    virtual void OnCancel();
};
