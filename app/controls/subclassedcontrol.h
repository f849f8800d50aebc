// A control class that takes over a plain control of a dialog template: the dialog calls PreSubclassWindow once
// the template's controls exist and before its own initialisation runs.
#pragma once

class ISubclassedControl {
public:
    virtual void PreSubclassWindow() = 0;

protected:
    ~ISubclassedControl() = default;
};
