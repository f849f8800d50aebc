// The page managers: which page is shown, and the order in which pages are hidden, shown and (de)activated.
#include "apptestsupport.h"

#include "app/recovery/bothviewandmanager.h"
#include "app/controls/multiviewmanager.h"
#include "app/controls/singleview.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace {

// A page that writes what is done to it into a shared log.
class CLoggingPage : public QWidget, public CSingleView {
public:
    CLoggingPage(QWidget* parent, std::string name, std::vector<std::string>* log)
        : QWidget(parent), m_name(std::move(name)), m_log(log)
    {
        hide();
    }
    QWidget* GetWnd() override { return this; }
    void OnViewActivate(bool activate) override { m_log->push_back(m_name + (activate ? " activate" : " leave")); }
    void Show(bool show) override
    {
        m_log->push_back(m_name + (show ? " show" : " hide"));
        CSingleView::Show(show);
    }
    void Destroy() override
    {
        m_log->push_back(m_name + " destroy");
        CSingleView::Destroy();
    }

private:
    std::string m_name;
    std::vector<std::string>* m_log;
};

class MultiViewManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"A", "B", "C"}) {
            pages.push_back(std::make_unique<CLoggingPage>(&manager, name, &log));
            manager.AddView(pages.back().get());
        }
    }
    std::vector<std::string> log;
    CMultiViewManager manager;
    std::vector<std::unique_ptr<CLoggingPage>> pages;
};

TEST_F(MultiViewManager, ShowsOnePageHidingOthersInIndexOrder)
{
    manager.ShowViewAt(0);
    log.clear();
    manager.ShowViewAt(1);
    // A was visible: it leaves before it is hidden; B is shown, then activated; C (never visible) is only hidden,
    // after B.
    EXPECT_EQ(log, (std::vector<std::string>{"A leave", "A hide", "B show", "B activate", "C hide"}));
    EXPECT_EQ(manager.GetActiveIndex(), 1);
    EXPECT_EQ(manager.GetActiveView(), pages[1].get());

    // Showing the shown page again activates it again.
    log.clear();
    manager.ShowViewAt(1);
    EXPECT_EQ(log, (std::vector<std::string>{"A hide", "B show", "B activate", "C hide"}));
}

TEST_F(MultiViewManager, ShowViewActivatesBeforeShowing)
{
    manager.ShowView(pages[2].get());
    EXPECT_EQ(log, (std::vector<std::string>{"A hide", "B hide", "C activate", "C show"}));
    EXPECT_EQ(manager.GetActiveIndex(), 2);
}

TEST_F(MultiViewManager, IndexOutsideTheArrayHidesEveryPage)
{
    manager.ShowViewAt(2);
    for (int index : {-1, 3}) {
        manager.ShowViewAt(2);
        manager.ShowViewAt(index);
        EXPECT_EQ(manager.GetActiveIndex(), -1) << index;
        EXPECT_EQ(manager.GetActiveView(), nullptr);
    }
    manager.ShowView(nullptr);
    EXPECT_EQ(manager.GetActiveIndex(), -1);
}

TEST_F(MultiViewManager, RemovingPages)
{
    EXPECT_FALSE(manager.RemoveViewAt(-1));
    EXPECT_FALSE(manager.RemoveViewAt(3));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(manager.GetViewCount(), 3);

    EXPECT_TRUE(manager.RemoveViewAt(1));
    EXPECT_EQ(log, (std::vector<std::string>{"B destroy"}));
    EXPECT_EQ(manager.GetViewAt(1), pages[2].get());
    EXPECT_FALSE(manager.RemoveView(pages[1].get()));
    EXPECT_TRUE(manager.RemoveView(pages[0].get()));

    log.clear();
    manager.RemoveAllViews();
    EXPECT_EQ(log, (std::vector<std::string>{"C destroy"}));
    EXPECT_EQ(manager.GetViewCount(), 0);
}

TEST_F(MultiViewManager, ActiveIndexDoesNotDependOnTheParentBeingOnScreen)
{
    // The manager itself is never shown here: its pages are not on screen, yet the shown one is still the active
    // one (the visible style of the page, not its presence on screen).
    manager.hide();
    manager.ShowViewAt(2);
    EXPECT_FALSE(pages[2]->isVisible());
    EXPECT_EQ(manager.GetActiveIndex(), 2);

    for (auto& page : pages)
        page->hide();
    EXPECT_EQ(manager.GetActiveIndex(), -1);
}

TEST_F(MultiViewManager, PagesFillTheManager)
{
    manager.resize(320, 200);
    manager.show();
    manager.resize(400, 250);
    apptest::PumpEvents();
    for (auto& page : pages)
        EXPECT_EQ(page->geometry(), QRect(0, 0, 400, 250));
    manager.hide();
}

TEST(BothViewAndManager, IsAPageThatHoldsPages)
{
    std::vector<std::string> log;
    CMultiViewManager main;
    CBothViewAndManager recovery(&main);
    CLoggingPage start(&main, "start", &log);
    CLoggingPage device(&recovery, "device", &log);
    recovery.AddView(&device);
    main.AddView(&start);
    main.AddView(&recovery);

    recovery.ShowViewAt(0);
    main.ShowViewAt(1);
    EXPECT_EQ(main.GetActiveIndex(), 1);
    EXPECT_EQ(recovery.GetActiveIndex(), 0);
    main.ShowViewAt(0);
    // The recovery page keeps its own shown page while another main page is shown.
    EXPECT_TRUE(recovery.isHidden());
    EXPECT_EQ(recovery.GetActiveIndex(), 0);
}

}  // namespace
