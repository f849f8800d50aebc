// The browser's one model of the node tree, under Qt's own model checker while both views work on it, and the two
// views over it: a check made in either view is announced to both, the list shows one folder's files at a time,
// and a deleted entry is struck through in both.
#include "apptestsupport.h"
#include "foundfilestest.h"

#include "app/browser/filebrowsewnd.h"
#include "app/browser/nodeitemdelegate.h"
#include "app/browser/nodetreemodel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace {

using foundtest::CMemoryFiles;

std::vector<std::string>* g_pComplaints = nullptr;
QtMessageHandler g_previousHandler = nullptr;

void CollectComplaints(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (g_pComplaints != nullptr && context.category != nullptr && std::string(context.category) == "qt.modeltest") {
        g_pComplaints->push_back(message.toStdString());
        return;
    }
    g_previousHandler(type, context, message);
}

// Qt's model checker over a model, its complaints gathered while it lives.
class CModelChecker {
public:
    explicit CModelChecker(QAbstractItemModel* model)
    {
        g_pComplaints = &complaints;
        g_previousHandler = qInstallMessageHandler(CollectComplaints);
        m_pTester = new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    ~CModelChecker()
    {
        delete m_pTester;
        qInstallMessageHandler(g_previousHandler);
        g_pComplaints = nullptr;
    }
    std::vector<std::string> complaints;

private:
    QAbstractItemModelTester* m_pTester;
};

void ClickCheck(QAbstractItemView* view, const QModelIndex& index)
{
    const QPointF at(CNodeItemDelegate::CheckRect(view->visualRect(index)).center());
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    }
    apptest::PumpEvents();
}

// A volume with a deleted folder holding a folder of its own, a live folder, and live and deleted files.
struct CVolume {
    CMemoryFiles files;
    tagTreeNode* alpha;
    tagTreeNode* deep;
    tagTreeNode* beta;
    CVolume()
    {
        tagTreeNode* root = files.Root();
        beta = files.Folder(root, "beta");
        alpha = files.Folder(root, "Alpha", kStateDeleted);
        files.File(root, "x.txt", "x");
        files.File(root, "gone.txt", "gg", 0, kStateDeleted);
        files.File(alpha, "a1.txt", "1");
        files.File(alpha, "a2.txt", "22");
        deep = files.Folder(alpha, "deep");
        files.File(deep, "d.txt", "ddd");
        files.File(beta, "b.txt", "bbbb");
        files.Finish();
    }
};

// The browser shown over the volume, its root selected.
struct CShownBrowser {
    CVolume volume;
    foundtest::CTestState state{&volume.files};
    CFileBrowseWnd browser;
    CNodeTreeModel* model = browser.GetNodeModel();
    CFileTreeCtrl* tree = browser.GetFileTreeCtrl();
    CFileListCtrl* list = browser.GetFileListCtrl();
    void Show()
    {
        browser.resize(700, 400);
        browser.show();
        browser.SetNodeTree(&volume.files.Tree());
        tree->SetRootNode(volume.files.Root());
        apptest::PumpEvents();
    }
    std::vector<std::string> ListedNames()
    {
        std::vector<std::string> names;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            names.push_back(list->model()->index(row, 0).data().toString().toStdString());
        return names;
    }
};

TEST(NodeTreeModel, QtsModelCheckerFindsNothingWhileBothViewsWorkOnIt)
{
    CShownBrowser shown;
    CModelChecker treeChecks(shown.model);
    CModelChecker listingChecks(shown.model->Listing());
    shown.Show();
    CNodeTreeModel* model = shown.model;
    EXPECT_EQ(shown.tree->model(), model);
    EXPECT_EQ(shown.list->model(), model->Listing());

    // One folder's files at a time hang below its second column.
    const QModelIndex root = model->IndexOf(shown.volume.files.Root());
    EXPECT_EQ(model->ListingRoot(), root.siblingAtColumn(CNodeTreeModel::kListingColumn));
    EXPECT_EQ(model->rowCount(model->ListingRoot()), 2);
    EXPECT_EQ(model->columnCount(model->ListingRoot()), CNodeTreeModel::kColumnCount);
    shown.tree->SelectNode(shown.volume.alpha);
    EXPECT_EQ(shown.ListedNames(), (std::vector<std::string>{"a1.txt", "a2.txt"}));
    EXPECT_EQ(model->rowCount(root.siblingAtColumn(CNodeTreeModel::kListingColumn)), 0);
    EXPECT_EQ(model->parent(model->index(1, 0, model->ListingRoot())), model->ListingRoot());

    // Every folder listed and sorted by every column both ways, checks from both views, then the model emptied.
    shown.tree->expandAll();
    for (tagTreeNode* folder : shown.tree->FoldersInPreOrder()) {
        shown.tree->SelectNode(folder);
        for (int column = 0; column < CNodeTreeModel::kColumnCount; ++column) {
            shown.list->OnColumnClick(column);
            shown.list->OnColumnClick(column);
        }
        shown.list->selectAll();
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
        QApplication::sendEvent(shown.list, &space);
        ClickCheck(shown.tree, shown.tree->currentIndex());
    }
    shown.tree->collapseAll();
    ClickCheck(shown.tree, root);
    shown.list->ResetContent();
    EXPECT_EQ(shown.list->model()->rowCount(), 0);
    shown.browser.SetNodeTree(nullptr);
    EXPECT_EQ(model->rowCount(), 0);

    // Requests outside the model are refused without harm.
    model->ListFolder(shown.volume.alpha);  // no tree, so no rows
    EXPECT_EQ(model->ListedCount(), 0);
    EXPECT_FALSE(model->ToggleFolder(nullptr));
    EXPECT_FALSE(model->ToggleListed({-1, 0, 5}));
    model->SortByColumn(-1);
    model->SortByColumn(CNodeTreeModel::kColumnCount);
    EXPECT_EQ(model->GetArrowColumn(), -1);
    EXPECT_EQ(model->ListedNode(0), nullptr);

    EXPECT_TRUE(treeChecks.complaints.empty()) << treeChecks.complaints.front();
    EXPECT_TRUE(listingChecks.complaints.empty()) << listingChecks.complaints.front();
}

// The places a model announced through dataChanged, each range spelled out, as row, column and the parent's node
// and column (kept as they were, whatever the model does afterwards).
struct CAnnounced {
    using tagPlace = std::tuple<int, int, void*, int>;
    std::vector<tagPlace> places;
    QMetaObject::Connection connection;
    static tagPlace PlaceOf(const QModelIndex& index)
    {
        return {index.row(), index.column(), index.parent().internalPointer(), index.parent().column()};
    }
    explicit CAnnounced(QAbstractItemModel* model)
    {
        connection = QObject::connect(model, &QAbstractItemModel::dataChanged,
                                      [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                                          for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                                              places.push_back(PlaceOf(topLeft.siblingAtRow(row)));
                                      });
    }
    ~CAnnounced() { QObject::disconnect(connection); }
    bool Has(const QModelIndex& index) const
    {
        return index.isValid() && std::find(places.begin(), places.end(), PlaceOf(index)) != places.end();
    }
};

TEST(NodeTreeModel, ACheckInEitherViewIsAnnouncedToBoth)
{
    CShownBrowser shown;
    shown.Show();
    CNodeTreeModel* model = shown.model;
    const QModelIndex root = model->IndexOf(shown.volume.files.Root());
    const QModelIndex alpha = model->IndexOf(shown.volume.alpha);
    shown.tree->SelectNode(shown.volume.alpha);
    apptest::PumpEvents();

    // The folder's icon in the tree: its files are checked in the list, the root above it is partly checked.
    {
        CAnnounced tree(model);
        CAnnounced list(shown.list->model());
        ClickCheck(shown.tree, shown.tree->ItemOf(shown.volume.alpha));
        for (int row = 0; row < 2; ++row) {
            EXPECT_EQ(shown.list->GetRowNode(row)->GetCheckState(), kCheckChecked);
            EXPECT_TRUE(list.Has(shown.list->model()->index(row, 0))) << row;
        }
        EXPECT_EQ(shown.volume.files.Root()->GetCheckState(), kCheckMixed);
        EXPECT_TRUE(tree.Has(alpha));
        EXPECT_TRUE(tree.Has(root));
    }
    // A file's icon in the list: the folders above it in the tree change.
    {
        CAnnounced tree(model);
        ClickCheck(shown.list, shown.list->model()->index(0, 0));
        EXPECT_EQ(shown.volume.alpha->GetCheckState(), kCheckMixed);
        EXPECT_TRUE(tree.Has(alpha));
        EXPECT_TRUE(tree.Has(root));
        EXPECT_FALSE(tree.Has(model->IndexOf(shown.volume.beta)));
    }
    // The root's icon with Alpha open: the rows of the open folders below are announced too, and the files listed
    // when the click came (the click then lists the root's).
    {
        shown.tree->expand(alpha);
        CAnnounced tree(model);
        CAnnounced list(shown.list->model());
        ClickCheck(shown.tree, root);
        EXPECT_EQ(shown.volume.deep->GetCheckState(), kCheckChecked);
        EXPECT_TRUE(tree.Has(model->IndexOf(shown.volume.deep)));
        EXPECT_TRUE(tree.Has(model->IndexOf(shown.volume.beta)));
        EXPECT_TRUE(list.Has(shown.list->model()->index(1, 0)));
    }
}

TEST(NodeTreeModel, DeletedEntriesAreStruckThroughInBothViews)
{
    CShownBrowser shown;
    shown.Show();
    // The red bar, 2 px high, across the node's icon at half its height.
    auto struck = [](QAbstractItemView* view, const QModelIndex& index) {
        const QImage painted = view->viewport()->grab().toImage();
        const QRect icon = CNodeItemDelegate::IconRect(view->visualRect(index));
        return QColor(painted.pixel(icon.center().x(), icon.top() + icon.height() / 2)) == QColor(255, 0, 0);
    };
    EXPECT_TRUE(struck(shown.tree, shown.tree->ItemOf(shown.volume.alpha)));
    EXPECT_FALSE(struck(shown.tree, shown.tree->ItemOf(shown.volume.beta)));
    EXPECT_EQ(shown.ListedNames(), (std::vector<std::string>{"x.txt", "gone.txt"}));
    EXPECT_FALSE(struck(shown.list, shown.list->model()->index(0, 0)));
    EXPECT_TRUE(struck(shown.list, shown.list->model()->index(1, 0)));
    // Still after sorting moved the deleted file to the top.
    shown.list->OnColumnClick(0);
    EXPECT_EQ(shown.ListedNames(), (std::vector<std::string>{"gone.txt", "x.txt"}));
    EXPECT_TRUE(struck(shown.list, shown.list->model()->index(0, 0)));
    EXPECT_FALSE(struck(shown.list, shown.list->model()->index(1, 0)));
}

}  // namespace
