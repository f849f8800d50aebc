// A page that a page manager shows and hides.
#pragma once

class QWidget;

class CSingleView {
public:
    virtual ~CSingleView() = default;
    // The page is shown (true) or leaves the screen (false); a page starts or stops its work here.
    virtual void OnViewActivate(bool activate);
    // The page's own window.
    virtual QWidget* GetWnd() = 0;
    // True while the page's window is not hidden (whether or not its parent is on screen).
    virtual bool IsVisible();
    // Destroys the page's window; the object stays. Here: the page is hidden.
    virtual void Destroy();
    // Shows the window without activating it, or hides it.
    virtual void Show(bool show);
};
