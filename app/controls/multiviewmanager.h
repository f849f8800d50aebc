// A child window that shows one of its pages at a time, each over its whole client area. It does not own the pages.
#pragma once

#include "app/controls/viewarray.h"

#include <QWidget>

class CSingleView;

class CMultiViewManager : public QWidget {
    Q_OBJECT
public:
    explicit CMultiViewManager(QWidget* parent = nullptr);
    ~CMultiViewManager() override;

    virtual bool AddView(CSingleView* view);
    // False for an index outside the array; else the page's window is destroyed and the page leaves the array.
    virtual bool RemoveViewAt(int index);
    virtual bool RemoveView(CSingleView* view);
    // Hides every other page (deactivating the visible ones) and shows, then activates, the page at the index, all
    // in index order. An index outside the array hides every page.
    virtual void ShowViewAt(int index);
    // As ShowViewAt, but the chosen page is activated before it is shown.
    virtual void ShowView(CSingleView* view);
    virtual void RemoveAllViews();
    // The first page in array order that is not hidden, else null (-1).
    virtual CSingleView* GetActiveView();
    virtual int GetActiveIndex();

    int GetViewCount() const { return m_views.Count(); }
    CSingleView* GetViewAt(int index) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TViewArray<CSingleView> m_views;
};
