/*
 * Passes the handling of pages on to the view array and keeps the page windows as large as this
 * widget. Showing by index and showing by pointer both end in ShowChosen; only its flag differs,
 * which sets whether the page is activated before it is shown.
 */
#include "app/controls/multiviewmanager.h"

#include "app/controls/singleview.h"

CMultiViewManager::CMultiViewManager(QWidget* parent) : QWidget(parent)
{
}

CMultiViewManager::~CMultiViewManager()
{
    m_views.Clear();
}

bool CMultiViewManager::AddView(CSingleView* view)
{
    m_views.Add(view);
    return true;
}

bool CMultiViewManager::RemoveViewAt(int index)
{
    return m_views.RemoveAt(index);
}

bool CMultiViewManager::RemoveView(CSingleView* view)
{
    return m_views.Remove(view);
}

void CMultiViewManager::ShowViewAt(int index)
{
    m_views.ShowChosen(index, false);
}

void CMultiViewManager::ShowView(CSingleView* view)
{
    m_views.ShowChosen(m_views.IndexOf(view), true);
}

void CMultiViewManager::RemoveAllViews()
{
    m_views.RemoveAll();
}

CSingleView* CMultiViewManager::GetActiveView()
{
    return m_views.Active();
}

int CMultiViewManager::GetActiveIndex()
{
    return m_views.ActiveIndex();
}

CSingleView* CMultiViewManager::GetViewAt(int index) const
{
    return m_views.At(index);
}

void CMultiViewManager::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Hidden pages are resized too, so a page already fits when it is shown later. Pages without a
    // window are skipped.
    for (CSingleView* view : m_views.Views()) {
        if (QWidget* wnd = view->GetWnd()) {
            wnd->setGeometry(rect());
            wnd->update();
        }
    }
}
