/*
 * Default behaviour for a page, built on the window GetWnd returns; a null window counts as not
 * visible and is left alone.
 */
#include "app/controls/singleview.h"

#include <QWidget>

void CSingleView::OnViewActivate(bool)
{
}

bool CSingleView::IsVisible()
{
    QWidget* wnd = GetWnd();
    return wnd != nullptr && !wnd->isHidden();
}

void CSingleView::Destroy()
{
    if (QWidget* wnd = GetWnd())
        wnd->hide();
}

void CSingleView::Show(bool show)
{
    QWidget* wnd = GetWnd();
    if (wnd == nullptr)
        return;
    if (show) {
        // Must be set before show, which reads it.
        wnd->setAttribute(Qt::WA_ShowWithoutActivating);
        wnd->show();
    } else {
        wnd->hide();
    }
}
