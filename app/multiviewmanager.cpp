/*
 * Keeps an ordered list of pages and shows one of them at a time. ShowViewAt and ShowView both end
 * in ShowChosen, which walks the whole list. Which page is active is not stored but read back from
 * the pages' visibility, so showing or hiding a page elsewhere changes the answer of GetActiveView
 * too.
 */
#include "app/multiviewmanager.h"

#include "app/singleview.h"

#include <algorithm>

CMultiViewManager::CMultiViewManager(QWidget* parent) : QWidget(parent)
{
}

CMultiViewManager::~CMultiViewManager()
{
    // Only the pointers are dropped: neither the page objects nor, through Destroy, their windows
    // are touched here.
    m_views.clear();
}

bool CMultiViewManager::AddView(CSingleView* view)
{
    m_views.push_back(view);
    return true;
}

bool CMultiViewManager::RemoveViewAt(int index)
{
    if (index < 0 || index >= GetViewCount())
        return false;
    // The window goes first, while the pointer is still in the list; the page object itself stays
    // with its owner.
    m_views[static_cast<size_t>(index)]->Destroy();
    m_views.erase(m_views.begin() + index);
    return true;
}

bool CMultiViewManager::RemoveView(CSingleView* view)
{
    auto it = std::find(m_views.begin(), m_views.end(), view);
    if (it == m_views.end())
        return false;
    (*it)->Destroy();
    m_views.erase(it);
    return true;
}

// Pages are handled in list order, so a page after the chosen one is deactivated only after the
// chosen one was activated: with page 2 visible and 0 chosen, 0 comes up before 2 is told.
void CMultiViewManager::ShowChosen(int chosen, bool activateFirst)
{
    for (int i = 0; i < GetViewCount(); ++i) {
        CSingleView* view = m_views[static_cast<size_t>(i)];
        if (i != chosen) {
            // Only a visible page hears of its deactivation, so it must be asked before
            // Show(false) hides it.
            if (view->IsVisible())
                view->OnViewActivate(false);
            view->Show(false);
        } else if (activateFirst) {
            view->OnViewActivate(true);
            view->Show(true);
        } else {
            view->Show(true);
            view->OnViewActivate(true);
        }
    }
}

void CMultiViewManager::ShowViewAt(int index)
{
    ShowChosen(index, false);
}

void CMultiViewManager::ShowView(CSingleView* view)
{
    auto it = std::find(m_views.begin(), m_views.end(), view);
    // A page that is not in the list becomes -1, which matches no index and so hides all pages.
    // Unlike ShowViewAt, a page found here is activated before it is shown.
    ShowChosen(it == m_views.end() ? -1 : static_cast<int>(it - m_views.begin()), true);
}

void CMultiViewManager::RemoveAllViews()
{
    for (CSingleView* view : m_views)
        view->Destroy();
    m_views.clear();
}

CSingleView* CMultiViewManager::GetActiveView()
{
    int index = GetActiveIndex();
    return index < 0 ? nullptr : m_views[static_cast<size_t>(index)];
}

int CMultiViewManager::GetActiveIndex()
{
    for (int i = 0; i < GetViewCount(); ++i) {
        if (m_views[static_cast<size_t>(i)]->IsVisible())
            return i;
    }
    return -1;
}

CSingleView* CMultiViewManager::GetViewAt(int index) const
{
    return index < 0 || index >= GetViewCount() ? nullptr : m_views[static_cast<size_t>(index)];
}

void CMultiViewManager::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Hidden pages are resized as well, so a page already has the right size when it is shown
    // later; a page without a window is skipped.
    for (CSingleView* view : m_views) {
        if (QWidget* wnd = view->GetWnd()) {
            wnd->setGeometry(rect());
            wnd->update();
        }
    }
}
