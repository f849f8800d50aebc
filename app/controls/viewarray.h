// The ordered pages of a page manager (the main frame's managers, the recovery wizard): shown one at a time, not
// owned (removing a page destroys its window, never the object). View is CSingleView or a class derived from it.
#pragma once

#include <algorithm>
#include <vector>

template <class View>
class TViewArray {
public:
    void Add(View* view) { m_views.push_back(view); }
    // False for an index outside the array; else the page's window is destroyed and the page leaves the array.
    bool RemoveAt(int index)
    {
        if (index < 0 || index >= Count())
            return false;
        m_views[static_cast<size_t>(index)]->Destroy();
        m_views.erase(m_views.begin() + index);
        return true;
    }
    bool Remove(View* view) { return RemoveAt(IndexOf(view)); }
    void RemoveAll()
    {
        for (View* view : m_views)
            view->Destroy();
        m_views.clear();
    }
    // In index order: every other page is deactivated when it is visible and hidden; the chosen one is shown, then
    // activated (activated first with activateFirst). An index outside the array hides every page.
    void ShowChosen(int chosen, bool activateFirst)
    {
        for (int i = 0; i < Count(); ++i) {
            View* view = m_views[static_cast<size_t>(i)];
            if (i != chosen) {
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
    // The first page in array order that is not hidden, else -1 (null).
    int ActiveIndex() const
    {
        for (int i = 0; i < Count(); ++i) {
            if (m_views[static_cast<size_t>(i)]->IsVisible())
                return i;
        }
        return -1;
    }
    View* Active() const { return At(ActiveIndex()); }
    View* At(int index) const { return index < 0 || index >= Count() ? nullptr : m_views[static_cast<size_t>(index)]; }
    int IndexOf(View* view) const
    {
        auto found = std::find(m_views.begin(), m_views.end(), view);
        return found == m_views.end() ? -1 : static_cast<int>(found - m_views.begin());
    }
    int Count() const { return static_cast<int>(m_views.size()); }
    void Clear() { m_views.clear(); }
    const std::vector<View*>& Views() const { return m_views; }

private:
    std::vector<View*> m_views;
};
