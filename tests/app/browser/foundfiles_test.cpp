// The found-files page and its browser over a tree of files in memory: what the tree and the list show, the
// tri-state checks and the figures they change, sorting, the state filter of Undelete Recovery, the splitters and
// the previewer's messages, find, and the export of the file list.
#include "apptestsupport.h"
#include "foundfilestest.h"

#include "app/preview/browserpreview.h"
#include "app/controls/filedialogs.h"
#include "app/browser/filelistdlg.h"
#include "app/recovery/progressdlg.h"
#include "app/shell/mainframe.h"
#include "app/browser/savesettingdlg.h"
#include "app/browser/findfiledlg.h"
#include "app/browser/nodeitemdelegate.h"
#include "app/controls/wndmessage.h"
#include "kernel/base/namehelpers.h"
#include "platform/files.h"
#include "testpaths.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <filesystem>

#include <sys/stat.h>
#include <fstream>

namespace {

using foundtest::CMemoryFiles;
using foundtest::CTestState;
using foundtest::CShownPage;
using foundtest::Time;

// Builds a mouse event in the target's own coordinates, works out the screen position from them
// and delivers it directly with sendEvent. The target has handled it when the call returns, but
// messages it posted meanwhile still wait for PumpEvents.
void Mouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    // Qt reports the buttons that are down after the event, so a release carries none. A move
    // keeps the button, which is what makes the moves in the splitter test count as a drag.
    Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// A press and a release with no double-click event between calls, so two calls in a row are two
// separate clicks however fast they follow each other.
void Click(QWidget* target, QPoint at)
{
    Mouse(target, QEvent::MouseButtonPress, at);
    Mouse(target, QEvent::MouseButtonRelease, at);
}

// Sends the key press alone, without a release or modifiers. The event goes to the given widget
// itself, so it arrives there whichever widget has the focus.
void Key(QWidget* target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

// The middle of the check icon of an item of the view.
QPoint CheckPoint(QAbstractItemView* view, const QModelIndex& index)
{
    // visualRect answers in viewport coordinates, so the point has to be sent to the view's
    // viewport and not to the view, as ClickCheck does.
    return CNodeItemDelegate::CheckRect(view->visualRect(index)).center();
}

// Pumps events after the click so that whatever it posted is handled before the test reads check
// states or the page's figures.
void ClickCheck(QAbstractItemView* view, const QModelIndex& index)
{
    Click(view->viewport(), CheckPoint(view, index));
    apptest::PumpEvents();
}

// Reads the display text of one column from the model in row order, so the result also shows how
// the list is sorted at that moment. An empty list gives an empty vector.
std::vector<std::string> Column(CFileListCtrl* list, int column)
{
    std::vector<std::string> texts;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        texts.push_back(list->model()->index(row, column).data().toString().toStdString());
    return texts;
}

// Every folder of the tree model, depth first, as "name" or "parent/name".
void TreeNames(QAbstractItemModel* model, const QModelIndex& parent, const std::string& prefix,
               std::vector<std::string>& out)
{
    // A folder's name is added before the call for its children, and its full path with a slash
    // becomes their prefix: "R" is added first, then "R/" is passed down and gives "R/Alpha".
    for (int row = 0; row < model->rowCount(parent); ++row) {
        QModelIndex index = model->index(row, 0, parent);
        std::string name = prefix + index.data().toString().toStdString();
        out.push_back(name);
        TreeNames(model, index, name + "/", out);
    }
}

std::vector<std::string> TreeNames(CFileTreeCtrl* tree)
{
    std::vector<std::string> names;
    // The invalid index stands for the model's invisible top, so the walk starts at the top-level
    // items with an empty prefix. A model without rows gives no names, which the test of the
    // emptied tree relies on.
    TreeNames(tree->model(), QModelIndex(), "", names);
    return names;
}

// The sample volume: live and deleted entries, folders in mixed case, compressed and encrypted files.
struct CSample {
    CMemoryFiles files;
    // Adds 11 files with 12 + 1536 + 1 + 3 + 2 + 2 in the root, 6 in Alpha, 2 in gamma and 4 in
    // beta: 1568 bytes in all. Many expectations below depend on these sizes and on the order of
    // the entries, so a new file here changes totals and row numbers.
    CSample()
    {
        tagTreeNode* root = files.Root();
        // The folders are added out of alphabetical order and one starts with a capital, so a tree
        // in the order of adding, or one sorted byte by byte, would differ from the Alpha, beta,
        // gamma the tests expect.
        tagTreeNode* beta = files.Folder(root, "beta");
        tagTreeNode* alpha = files.Folder(root, "Alpha", kStateDeleted);
        tagTreeNode* gamma = files.Folder(root, "gamma");
        files.File(root, "readme.TXT", "hello, world", Time(2006, 5, 1, 13, 4, 5));
        files.File(root, "archive.tar.gz", std::string(1536, 'z'));
        files.File(root, "noext", "x");
        files.File(root, "lost.doc", "old", 0, kStateDeleted);
        // The last argument holds the attributes. The list shows this file's as "ac_____" and in
        // blue, and the file with 0x60 in green; the preview test gets the compressed message for
        // 0x820 and the encrypted one for 0x60.
        files.File(root, "c.bin", "cc", 0, kStateLive, 0x820);
        files.File(root, "e.bin", "ee", 0, kStateLive, 0x60);
        files.File(alpha, "a1.txt", "1");
        files.File(alpha, "a2.txt", "22");
        files.File(alpha, "a3.txt", "333");
        files.File(gamma, "g.txt", "gg");
        files.File(beta, "b.txt", "bbbb");
        // Comes after the last entry has been added and before a page or browser is given the
        // tree.
        files.Finish();
    }
};

// The page over the files, activated, in a window that is not shown.
struct CBarePage {
    // Members are destroyed in reverse order, so the page goes before the window it was created
    // in, and both go before the state the page works with. Keep this order when adding members.
    CTestState state;
    QWidget host;
    CFileListDlg page;
    explicit CBarePage(CMemoryFiles* files) : state(files)
    {
        page.Create(&host);
        // Activation is what fills the tree and the list from the state; a page that is not active
        // shows no rows.
        page.OnViewActivate(true);
    }
};

class FoundFilesPage : public ::testing::Test {
protected:
    // The module goes to the state before the page is built, because the page chooses which
    // entries to show when it is activated. The events are pumped once all members exist, so a
    // test starts with the page settled.
    explicit FoundFilesPage(uint32_t module = 1) : state(&sample.files, module) { apptest::PumpEvents(); }
    ~FoundFilesPage() override { host.hide(); }

    CFileTreeCtrl* Tree() { return page.GetBrowser()->GetFileTreeCtrl(); }
    CFileListCtrl* List() { return page.GetBrowser()->GetFileListCtrl(); }
    // An empty path means the root, which Find is not asked for; other paths are looked up in the
    // sample and turned into the tree view's index for that node.
    QModelIndex TreeItem(const std::string& path)
    {
        return Tree()->ItemOf(path.empty() ? sample.files.Root() : sample.files.Find(path));
    }
    // Changes the current item as a user's selection would, then pumps events so that the list
    // holds the new folder's files before the test goes on.
    void SelectFolder(const std::string& path)
    {
        Tree()->setCurrentIndex(TreeItem(path));
        apptest::PumpEvents();
    }
    // Looks only through the rows now in the list, so the file's folder must be selected first,
    // and the number found holds until the next sort. The name is compared with its case; -1 means
    // that it is not there.
    int RowOf(const std::string& name)
    {
        for (int row = 0; row < List()->GetRowCount(); ++row) {
            if (name == List()->GetRowNode(row)->pRecord->pName)
                return row;
        }
        return -1;
    }
    QModelIndex Row(const std::string& name) { return List()->model()->index(RowOf(name), 0); }

    // The order of these members matters: the state takes the address of the sample's files, the
    // shown page works over the state, and the two references point into the shown page.
    CSample sample;
    CTestState state;
    CShownPage shown{QSize(900, 560)};
    QWidget& host = shown.host;
    CFileListDlg& page = shown.page;
};

// Covers what the page shows right after activation, then after another folder is selected. The
// row numbers used here are positions in the order in which CSample adds the root's files.
TEST_F(FoundFilesPage, TreeHoldsFoldersListHoldsTheSelectedFoldersFiles)
{
    // Folders only, each level in alphabetical order without regard to case; the root is selected and open.
    EXPECT_EQ(TreeNames(Tree()), (std::vector<std::string>{"R", "R/Alpha", "R/beta", "R/gamma"}));
    EXPECT_EQ(Tree()->GetSelectedNode(), sample.files.Root());
    EXPECT_TRUE(Tree()->isExpanded(TreeItem("")));
    // Files only, in the tree's child order; the type is the text after the last dot, upper-cased.
    EXPECT_EQ(Column(List(), 0),
              (std::vector<std::string>{"readme.TXT", "archive.tar.gz", "noext", "lost.doc", "c.bin", "e.bin"}));
    EXPECT_EQ(Column(List(), 2), (std::vector<std::string>{"TXT", "GZ", "", "DOC", "BIN", "BIN"}));
    // Sizes below 1024 are shown in bytes, larger ones in the next unit with two decimals: 1536 /
    // 1024 gives 1.50KB.
    EXPECT_EQ(Column(List(), 1)[0], "12B");
    EXPECT_EQ(Column(List(), 1)[1], "1.50KB");
    // The parts of the time are shown without leading zeros, unlike in the exported listing, which
    // pads them.
    EXPECT_EQ(Column(List(), 4)[0], "2006-5-1 13:4:5");
    EXPECT_EQ(Column(List(), 4)[1], "");  // no modification time
    EXPECT_EQ(Column(List(), 5)[0], "a______");
    EXPECT_EQ(Column(List(), 5)[4], "ac_____");
    EXPECT_EQ(CNodeItemDelegate::RecordColor(List()->GetRowNode(4)), QColor(0, 0, 255));
    EXPECT_EQ(CNodeItemDelegate::RecordColor(List()->GetRowNode(5)), QColor(0, 128, 0));
    // An invalid colour means that the record has none of its own; rows 4 and 5, c.bin and e.bin,
    // are the coloured ones.
    EXPECT_FALSE(CNodeItemDelegate::RecordColor(List()->GetRowNode(0)).isValid());

    SelectFolder("Alpha");
    EXPECT_EQ(Column(List(), 0), (std::vector<std::string>{"a1.txt", "a2.txt", "a3.txt"}));
    // The total covers the whole tree although Alpha is selected, and folders are not counted as
    // files. The last three terms are the contents of Alpha, gamma and beta.
    EXPECT_EQ(page.GetTotalText(), "Total " + FormatSize(12 + 1536 + 1 + 3 + 2 + 2 + 6 + 2 + 4) + " in 11 file(s).");
    EXPECT_EQ(page.GetSelectedText(), "Selected 0B in 0 file(s).");
    // The one automatic save comes from activating the page; selecting another folder adds none.
    EXPECT_EQ(state.autoSaves, 1);
}

TEST_F(FoundFilesPage, ChecksAreTriStateAndTheFiguresFollow)
{
    SelectFolder("Alpha");
    ClickCheck(List(), Row("a1.txt"));
    const tagTreeNode* alpha = sample.files.Find("Alpha");
    // One of Alpha's three files is checked, so Alpha is mixed, and the state passes on up to the
    // root.
    EXPECT_EQ(alpha->GetCheckState(), kCheckMixed);
    EXPECT_EQ(sample.files.Root()->GetCheckState(), kCheckMixed);
    EXPECT_EQ(page.GetSelectedText(), "Selected 1B in 1 file(s).");

    // The partly checked folder's own icon: checked with everything below it, then all clear.
    ClickCheck(Tree(), TreeItem("Alpha"));
    EXPECT_EQ(alpha->GetCheckState(), kCheckChecked);
    EXPECT_EQ(page.GetSelectedText(), "Selected 6B in 3 file(s).");
    ClickCheck(Tree(), TreeItem("Alpha"));
    EXPECT_EQ(alpha->GetCheckState(), kCheckClear);
    EXPECT_EQ(page.GetSelectedText(), "Selected 0B in 0 file(s).");

    // Space on two checked rows and one clear one swaps each.
    ClickCheck(List(), Row("a1.txt"));
    ClickCheck(List(), Row("a2.txt"));
    List()->setFocus();
    List()->selectAll();
    Key(List(), Qt::Key_Space);
    apptest::PumpEvents();
    EXPECT_EQ(List()->GetRowNode(0)->GetCheckState(), kCheckClear);
    EXPECT_EQ(List()->GetRowNode(1)->GetCheckState(), kCheckClear);
    EXPECT_EQ(List()->GetRowNode(2)->GetCheckState(), kCheckChecked);
    // The bytes are the same before and after Space, 1 + 2 from the first two files and then 3
    // from the third, so the file count is what shows that the checks were swapped.
    EXPECT_EQ(page.GetSelectedText(), "Selected 3B in 1 file(s).");

    // A double click on a check icon is two clicks.
    const QPoint at = CheckPoint(List(), Row("a3.txt"));
    // This is the sequence Qt delivers for a double click: the second press arrives as a
    // MouseButtonDblClick. A view that toggled on plain presses alone would leave a3.txt, checked
    // before, clear.
    Mouse(List()->viewport(), QEvent::MouseButtonPress, at);
    Mouse(List()->viewport(), QEvent::MouseButtonRelease, at);
    Mouse(List()->viewport(), QEvent::MouseButtonDblClick, at);
    Mouse(List()->viewport(), QEvent::MouseButtonRelease, at);
    apptest::PumpEvents();
    EXPECT_EQ(List()->GetRowNode(2)->GetCheckState(), kCheckChecked);
    EXPECT_EQ(page.GetSelectedText(), "Selected 3B in 1 file(s).");

    // Clicks beside the icon select without checking.
    Click(List()->viewport(), List()->visualRect(Row("a1.txt")).center());
    apptest::PumpEvents();
    EXPECT_EQ(List()->GetRowNode(0)->GetCheckState(), kCheckClear);
    EXPECT_EQ(List()->GetFirstSelectedRow(), 0);
}

TEST_F(FoundFilesPage, ColumnClicksSortAscendingThenDescendingUntilAnotherFolder)
{
    QHeaderView* header = List()->header();
    // sectionViewportPosition allows for horizontal scrolling, so the click lands in the right
    // column; 10 pixels in keeps it off the column's left edge.
    auto clickHeader = [&](int column) {
        Click(header->viewport(), QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
        apptest::PumpEvents();
    };
    clickHeader(1);
    // Sizes 1, 2, 2, 3, 12 and 1536. The two files of 2 bytes stay in the order they had before
    // the sort.
    EXPECT_EQ(Column(List(), 0),
              (std::vector<std::string>{"noext", "c.bin", "e.bin", "lost.doc", "readme.TXT", "archive.tar.gz"}));
    EXPECT_EQ(List()->GetArrowColumn(), 1);
    // The direction is 1 for ascending and 0 for descending; -1 stands for a column that has not
    // been sorted since the folder was selected.
    EXPECT_EQ(List()->GetSortDirection(1), 1);
    // The arrow is the header's decoration for the sorted column. Pixmaps are compared as images
    // because QPixmap has no comparison of its contents.
    QPixmap up = List()->model()->headerData(1, Qt::Horizontal, Qt::DecorationRole).value<QPixmap>();
    EXPECT_EQ(up.toImage(), List()->GetArrowBitmap(true).toImage());
    EXPECT_TRUE(List()->model()->headerData(0, Qt::Horizontal, Qt::DecorationRole).isNull());

    clickHeader(1);
    EXPECT_EQ(Column(List(), 0).front(), "archive.tar.gz");
    EXPECT_EQ(List()->GetSortDirection(1), 0);
    QPixmap down = List()->model()->headerData(1, Qt::Horizontal, Qt::DecorationRole).value<QPixmap>();
    EXPECT_EQ(down.toImage(), List()->GetArrowBitmap(false).toImage());

    // Types compare upper-cased, byte by byte; a name without a dot has the empty type.
    clickHeader(2);
    EXPECT_EQ(Column(List(), 2), (std::vector<std::string>{"", "BIN", "BIN", "DOC", "GZ", "TXT"}));
    EXPECT_EQ(List()->GetSortDirection(1), 0);  // each column keeps its own direction

    // Another folder forgets the directions and the arrow.
    SelectFolder("beta");
    SelectFolder("");
    EXPECT_EQ(List()->GetArrowColumn(), -1);
    EXPECT_EQ(List()->GetSortDirection(1), -1);
    clickHeader(1);
    EXPECT_EQ(List()->GetSortDirection(1), 1);
    EXPECT_EQ(Column(List(), 0).front(), "noext");
}

// Has the same sample as its base and differs in the module alone, so what the tests find changed
// comes from the state filter.
class UndeletePage : public FoundFilesPage {
protected:
    UndeletePage() : FoundFilesPage(0) {}
};

// Follows one page through filling, emptying and filling again, since switching pages in the
// application does the same to it.
TEST_F(UndeletePage, ShowsDeletedEntriesOnlyAndEmptiesWhenHidden)
{
    EXPECT_FALSE(page.GetShowNormal());
    EXPECT_TRUE(page.GetShowDeleted());
    EXPECT_EQ(TreeNames(Tree()), (std::vector<std::string>{"R", "R/Alpha"}));
    EXPECT_EQ(Column(List(), 0), (std::vector<std::string>{"lost.doc"}));
    // lost.doc has 3 bytes, and the files in the deleted folder Alpha have 1 + 2 + 3: 9 bytes in 4
    // files. The live files in the root, beta and gamma are left out.
    EXPECT_EQ(page.GetTotalText(), "Total 9B in 4 file(s).");

    page.OnViewActivate(false);
    EXPECT_EQ(Tree()->model()->rowCount(), 0);
    EXPECT_EQ(List()->model()->rowCount(), 0);
    EXPECT_EQ(List()->GetRowCount(), 0);

    // Has to be set before the activation, as that is when the automatic save would be made. The
    // count of 1 expected below comes from the fixture's first activation.
    state.loading = true;
    page.OnViewActivate(true);
    EXPECT_EQ(TreeNames(Tree()), (std::vector<std::string>{"R", "R/Alpha"}));
    EXPECT_EQ(state.autoSaves, 1);  // not while a saved result is loading
    EXPECT_TRUE(page.GetBrowser()->GetPreviewerPanel()->IsCollapsed());
}

// The drags build on one another: each starts from the sizes the last one left, so a step taken
// out or moved changes the numbers after it.
TEST(FileBrowseWnd, SplittersStopAtTheirLimits)
{
    CFileBrowseWnd browser;
    browser.resize(600, 400);
    browser.show();
    apptest::PumpEvents();
    // The browser keeps a border of one pixel at the top and one at the bottom, which leaves 398
    // for the tree and for the list with the panel.
    const int inner = 400 - 2;
    // The tree covers x = 1 to 179 and the list starts at 183, so the gap is 180 to 182 and the
    // press at 181 hits its middle. The list is 600 - 1 - 183 = 416 wide and 398 - 150 = 248 high.
    EXPECT_EQ(browser.GetFileTreeCtrl()->geometry(), QRect(1, 1, 179, inner));
    EXPECT_EQ(browser.GetFileListCtrl()->geometry(), QRect(183, 1, 600 - 1 - 183, inner - 150));

    // The gap between tree and list; dragged to x = 5 the tree keeps 10 px.
    const QPoint treeGap(181, 100);
    Mouse(&browser, QEvent::MouseButtonPress, treeGap);
    // 0 is the tree's splitter but also the value after a release, so it does not prove that a
    // drag has begun; the width following the moves does.
    EXPECT_EQ(browser.GetDragMode(), 0);
    Mouse(&browser, QEvent::MouseMove, QPoint(5, 100));
    EXPECT_EQ(browser.GetTreeWidth(), 10);
    Mouse(&browser, QEvent::MouseMove, QPoint(200, 100));
    EXPECT_EQ(browser.GetTreeWidth(), 200);
    Mouse(&browser, QEvent::MouseButtonRelease, QPoint(200, 100));

    // The gap above the panel; dragged to y = 10 the list keeps 30 px.
    const int gapY = 1 + inner - 150 + 1;
    Mouse(&browser, QEvent::MouseButtonPress, QPoint(300, gapY));
    EXPECT_EQ(browser.GetDragMode(), 1);
    Mouse(&browser, QEvent::MouseMove, QPoint(300, 10));
    EXPECT_EQ(browser.GetPanelHeight(), inner - 30);
    // At y = 358 the panel would get 398 - 358 = 40 pixels. That is below its minimum, so the move
    // is ignored and the height stays at the 368 of the move before.
    Mouse(&browser, QEvent::MouseMove, QPoint(300, inner - 40));  // less than 50 px left for the panel
    EXPECT_EQ(browser.GetPanelHeight(), inner - 30);
    Mouse(&browser, QEvent::MouseMove, QPoint(300, 200));
    EXPECT_EQ(browser.GetPanelHeight(), inner - 200);
    Mouse(&browser, QEvent::MouseButtonRelease, QPoint(300, 200));
    EXPECT_EQ(browser.GetDragMode(), 0);
    // Over the gap above the open panel the cursor sizes vertically, over the tree's gap horizontally.
    QMouseEvent hover(QEvent::MouseMove, QPointF(300, 200), QPointF(300, 200), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&browser, &hover);
    EXPECT_EQ(browser.cursor().shape(), Qt::SizeVerCursor);
    // The tree is 200 wide by now, so its gap is looked for at x = 201 and no longer at 181.
    QMouseEvent hoverTree(QEvent::MouseMove, QPointF(201, 50), QPointF(201, 50), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
    QApplication::sendEvent(&browser, &hoverTree);
    EXPECT_EQ(browser.cursor().shape(), Qt::SizeHorCursor);
}

// A panel that records what the browser asks of it.
struct CRecordingPanel : IPreviewPanel {
    QWidget widget;
    bool collapsed = false;
    // Keeps the record pointers as they were passed; the tests compare them with the list's own
    // records to learn which file was previewed.
    std::vector<const tagFileNode*> previews;
    int resets = 0;
    explicit CRecordingPanel(QWidget* parent) : widget(parent) {}
    QWidget* GetWnd() override { return &widget; }
    // The browser gives a closed panel this much height, so its panel height is expected to be 16
    // after Collapse.
    int GetHeaderHeight() override { return 16; }
    bool IsCollapsed() override { return collapsed; }
    // Closing changes the flag at once but tells the browser by a posted message, with 1 for
    // closed and 0 for open. The browser's layout therefore follows only after PumpEvents.
    void Collapse() override
    {
        collapsed = true;
        PostWndMessage(widget.parentWidget(), WM_PREVIEWER_STATE, 1, 0);
    }
    void Expand() override
    {
        collapsed = false;
        PostWndMessage(widget.parentWidget(), WM_PREVIEWER_STATE, 0, 0);
    }
    void Preview(IFileSystem*, const tagFileNode* record) override { previews.push_back(record); }
    void Reset() override { ++resets; }
};

// The page as an 800 x 600 main window shows it: the tree pane opens wide enough for the names it shows (up to two
// fifths of the browser), and the list scrolls to every column.
TEST(FoundFilesPageAt800x600, TheTreeFitsItsNamesAndEveryColumnCanBeReached)
{
    // The first name is longer than the initial width allows but fits below the limit; the second,
    // 120 wide letters, runs into it. Together they cover both ends of the fitting.
    struct {
        std::string folder;
        bool capped;
    } cases[] = {{"Photos of the summer trip", false}, {std::string(120, 'W'), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.size());
        CMemoryFiles files("DATA(FAT32)");
        files.File(files.Folder(files.Root(), c.folder), "a.jpg", "a");
        files.File(files.Folder(files.Root(), "Documents"), "b.doc", "b");
        files.Finish();
        CTestState state(&files);
        CShownPage shown(QSize(800, 452));
        apptest::PumpEvents();

        CFileBrowseWnd* browser = shown.page.GetBrowser();
        CFileTreeCtrl* tree = browser->GetFileTreeCtrl();
        // Two fifths of the width inside the borders, rounded down: a browser 800 pixels wide
        // would give 798 * 2 / 5 = 319.
        const int limit = (browser->width() - 2) * 2 / 5;
        if (c.capped) {
            EXPECT_EQ(browser->GetTreeWidth(), limit);
        } else {
            // Proves that the pane was widened at all; the check after it, that the names fit,
            // could also hold for short names at the initial width.
            EXPECT_GT(browser->GetTreeWidth(), CFileBrowseWnd::kInitialTreeWidth);
            EXPECT_LE(tree->GetNamesWidth(), tree->viewport()->width());
        }

        // The list lies inside the window, and its scroll bar reaches the last column.
        CFileListCtrl* list = browser->GetFileListCtrl();
        const QRect inHost(list->mapTo(&shown.host, QPoint(0, 0)), list->size());
        EXPECT_TRUE(shown.host.rect().contains(inHost));
        const int columns = list->header()->length();
        const int visible = list->viewport()->width();
        // The scroll bar is needed only if the columns are wider than the view, so the checks
        // after this one would mean nothing without it.
        ASSERT_GT(columns, visible);
        EXPECT_TRUE(list->horizontalScrollBar()->isVisible());
        // The range is counted in pixels, so at its maximum the right edge of the last column
        // meets the right edge of the view.
        EXPECT_EQ(list->horizontalScrollBar()->maximum(), columns - visible);
    }
}

TEST(FileBrowseWnd, EnterTogglesThePreviewerWhichPreviewsTheSelectedRow)
{
    CSample sample;
    CTestState state(&sample.files);
    CRecordingPanel* panel = nullptr;
    // The browser takes ownership of the panel, and the raw pointer is kept to look at it
    // afterwards. It is good only while the browser lives.
    SetPreviewPanelFactory([&panel](QWidget* parent) {
        auto made = std::make_unique<CRecordingPanel>(parent);
        panel = made.get();
        return made;
    });
    CFileBrowseWnd browser;
    // The browser has made its panel in its constructor, so the factory can go at once. It refers
    // to a local variable of this test and must not stay installed after it.
    SetPreviewPanelFactory(nullptr);
    browser.resize(600, 400);
    browser.show();
    browser.SetNodeTree(&sample.files.Tree());
    browser.GetFileTreeCtrl()->SetRootNode(sample.files.Root());
    panel->Collapse();
    apptest::PumpEvents();
    EXPECT_EQ(browser.GetPanelHeight(), 16);
    EXPECT_EQ(panel->resets, 1);

    CFileListCtrl* list = browser.GetFileListCtrl();
    list->SelectOnlyRow(3);
    apptest::PumpEvents();
    EXPECT_TRUE(panel->previews.empty());  // closed: nothing is previewed
    // Enter opens the panel, whose posted message then makes the browser restore the height of 150
    // and preview row 3, although that row was selected while the panel was closed.
    Key(list, Qt::Key_Return);
    apptest::PumpEvents();
    EXPECT_FALSE(panel->collapsed);
    EXPECT_EQ(browser.GetPanelHeight(), 150);
    ASSERT_EQ(panel->previews.size(), 1u);
    EXPECT_EQ(panel->previews[0], list->GetRowNode(3)->pRecord);
    // With the panel open, a change of row is enough to bring a preview.
    list->SelectOnlyRow(0);
    apptest::PumpEvents();
    ASSERT_EQ(panel->previews.size(), 2u);
    EXPECT_EQ(panel->previews[1], list->GetRowNode(0)->pRecord);
}

// The searches form one chain: each goes on from the file selected by the one before, so the order
// of the calls is part of the test.
TEST_F(FoundFilesPage, FindGoesFolderByFolderAndWrapsRound)
{
    CFindFileDlg find(&page, page.GetBrowser());
    find.SetPatternText("txt");
    apptest::CScriptedBoxes boxes;
    ASSERT_TRUE(find.Create(nullptr));
    // One entry for each folder of the tree: the root, Alpha, beta and gamma.
    EXPECT_EQ(find.GetFolderList().size(), 4u);
    // Reads the result from the page's own tree and list, which shows that a find really moves the
    // selection in both. It needs a selected row.
    auto found = [&] {
        const tagTreeNode* node = List()->GetRowNode(List()->GetFirstSelectedRow());
        return std::string(Tree()->GetSelectedNode()->pRecord->pName) + "/" + node->pRecord->pName;
    };
    // From the root: readme.TXT matches *txt* without case.
    ASSERT_TRUE(find.OnFindNext());
    // A pattern without wildcards is wrapped in stars by the search, so that "txt" matches
    // anywhere in a name.
    EXPECT_EQ(find.GetPatternText(), "*txt*");
    EXPECT_EQ(found(), "R/readme.TXT");
    ASSERT_TRUE(find.OnFindNext());
    EXPECT_EQ(found(), "Alpha/a1.txt");
    ASSERT_TRUE(find.OnFindNext());
    EXPECT_EQ(found(), "Alpha/a2.txt");
    // This step lands on Alpha/a3.txt, and the next one leaves Alpha for beta.
    ASSERT_TRUE(find.OnFindNext());
    ASSERT_TRUE(find.OnFindNext());
    EXPECT_EQ(found(), "beta/b.txt");
    ASSERT_TRUE(find.OnFindNext());
    EXPECT_EQ(found(), "gamma/g.txt");
    ASSERT_TRUE(find.OnFindNext());  // round to the first folder
    EXPECT_EQ(found(), "R/readme.TXT");

    // Match word: the whole name, here with its case.
    find.SetMatchWord(true);
    find.SetMatchCase(true);
    find.SetPatternText("A2.TXT");
    // The dialog's window exists by now, so the new values have to be copied into its controls; in
    // the MFC manner, false means from the variables to the controls.
    find.UpdateData(false);
    EXPECT_FALSE(find.OnFindNext());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "No files found.");
    EXPECT_EQ(found(), "R/readme.TXT");  // nothing moved
    find.SetPatternText("a2.txt");
    find.UpdateData(false);
    ASSERT_TRUE(find.OnFindNext());
    // The search starts at readme.TXT and goes on into Alpha, where a1.txt fails the whole-name
    // test and a2.txt passes it.
    EXPECT_EQ(found(), "Alpha/a2.txt");
    find.DestroyWindow();
}

// Chosen paths in place of the file dialogs.
struct CScriptedFileDialogs : IFileDialogs {
    std::string folder;
    std::string saveFile;
    // Installs itself for as long as it lives, and the destructor takes it out again. Use one at a
    // time, because destroying one clears whatever is installed.
    CScriptedFileDialogs() { SetFileDialogs(this); }
    ~CScriptedFileDialogs() override { SetFileDialogs(nullptr); }
    std::string ChooseFolder(QWidget*, const std::string&, const std::string&) override { return folder; }
    std::string ChooseOpenFile(QWidget*, const std::string&, const std::string&, const std::string&) override
    {
        return std::string();
    }
    std::string ChooseSaveFile(QWidget*, const std::string&, const std::string&, const std::string&) override
    {
        ++overwriteAsked;
        return saveFile;
    }
    // The dialog that leaves an existing file to its caller.
    std::string ChooseNewFile(QWidget*, const std::string&, const std::string&, const std::string&) override
    {
        return saveFile;
    }
    int overwriteAsked = 0;  // dialogs that would have asked "replace?" themselves
};

// Compares the exported text byte by byte, then exports onto names that are taken, and last
// answers No. The first export has to come first, since its file serves as the expected text for
// the later ones.
TEST(FileListExport, DirectoryListingGoldenOutput)
{
    CMemoryFiles files;
    tagTreeNode* root = files.Root();
    // The 59 seconds are there to show that the listing drops them and does not round up: it
    // prints 13:04.
    files.File(root, "a.txt", "0123456789", Time(2006, 5, 1, 13, 4, 59));
    tagTreeNode* s = files.Folder(root, "S");
    files.File(root, "b", "12345");
    files.File(s, "c.dat", "1234567", Time(1999, 12, 31, 23, 59));
    tagTreeNode* t = files.Folder(s, "T");
    // An empty file still gets a row and counts as a file, hence "1 File(s)" with "0 bytes" for
    // its folder.
    files.File(t, "d", "", Time(2024, 2, 29, 0, 0));
    files.Finish();
    CBarePage shown(&files);
    CFileListDlg& page = shown.page;

    const std::string folder = testsupport::ScratchFolder("export");
    CScriptedFileDialogs dialogs;
    dialogs.saveFile = folder + "/exported_files_list";  // the extension is added
    apptest::CScriptedBoxes boxes;
    // The first answer is for the question before writing, the second for the message at the end.
    boxes.answers = {IDYES, IDOK};
    page.OnExportFilesList();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_NE(boxes.shown[0].text.find("The file will be saved on '"), std::string::npos) << boxes.shown[0].text;
    EXPECT_EQ(boxes.shown[1].text, "Mission complete!");
    // The width of a date and time, 10 + 2 + 5 characters as in "05/01/2006  13:04". An entry
    // without a time gets this many blanks, so the columns after it stay in line.
    const std::string blank(17, ' ');
    // Files and folders stand in their order in the tree, and a subfolder's own listing follows
    // after its parent's. The figures cover the folder's direct files alone: 10 + 5 = 15 bytes for
    // the root, with nothing added from S.
    EXPECT_EQ(testsupport::ReadWholeFile(folder + "/exported_files_list.txt"),
              "Directory of R\r\n"
              "\r\n"
              "05/01/2006  13:04            10  a.txt\r\n" +
                  blank + "         <DIR>  S\r\n" + blank +
                  "             5  b\r\n"
                  "\t\t2 File(s) \t15 bytes\r\n"
                  "\r\n"
                  "Directory of R\\S\r\n"
                  "\r\n"
                  "12/31/1999  23:59             7  c.dat\r\n" +
                  blank +
                  "         <DIR>  T\r\n"
                  "\t\t1 File(s) \t7 bytes\r\n"
                  "\r\n"
                  "Directory of R\\S\\T\r\n"
                  "\r\n"
                  "02/29/2024  00:00             0  d\r\n"
                  "\t\t1 File(s) \t0 bytes\r\n"
                  "\r\n");

    // An existing name, or a link in its place, is never written through or over: the one question offers the
    // first free numbered name, and the list goes there.
    const std::string victim = folder + "/victim.txt";
    // Sets up two taken names and a link to the first. With victim.txt and victim(1).txt there,
    // the first free name is victim(2).txt; for link.txt it is link(1).txt, formed from the link's
    // name and not from its target's.
    ASSERT_TRUE(testsupport::RunCommand("printf keep > '" + victim + "'; printf keep > '" + folder +
                                        "/victim(1).txt'; ln -s '" + victim + "' '" + folder + "/link.txt'")
                    .empty());
    const std::string listing = testsupport::ReadWholeFile(folder + "/exported_files_list.txt");
    for (const auto& [target, written] : {std::pair{victim, folder + "/victim(2).txt"},
                                          std::pair{folder + "/link.txt", folder + "/link(1).txt"}}) {
        SCOPED_TRACE(target);
        dialogs.saveFile = target;
        boxes.shown.clear();
        boxes.answers = {IDYES, IDOK};
        page.OnExportFilesList();
        ASSERT_EQ(boxes.shown.size(), 2u);
        // rfind with position 0 tests the start of the text alone, so a result of 0 means that the
        // message begins with this string.
        EXPECT_EQ(boxes.shown[0].text.rfind("'" + target + "' already exists, and Vardamo never replaces a file: "
                                            "the list will be saved as '" + written + "'.\n\nThe file will be saved on '",
                                            0),
                  0u)
            << boxes.shown[0].text;
        EXPECT_EQ(boxes.shown[1].text, "Mission complete!");
        // Checked after each round: in the second one the link leads to this file, so writing
        // through the link would show up here.
        EXPECT_EQ(testsupport::ReadWholeFile(victim), "keep");
        EXPECT_EQ(testsupport::ReadWholeFile(folder + "/victim(1).txt"), "keep");
        EXPECT_EQ(testsupport::ReadWholeFile(written), listing);
    }
    // No to that question writes nothing under either name.
    dialogs.saveFile = victim;
    boxes.shown.clear();
    boxes.answers = {IDNO};
    page.OnExportFilesList();
    EXPECT_EQ(boxes.shown.size(), 1u);
    // victim(2).txt was written in the loop, so (3) is the name the refused question would have
    // offered.
    EXPECT_FALSE(plat::PathExists(folder + "/victim(3).txt"));
    EXPECT_EQ(dialogs.overwriteAsked, 0) << "the save dialog itself never asks to replace";

    // No to the question writes nothing.
    dialogs.saveFile = folder + "/other.txt";
    boxes.shown.clear();
    boxes.answers = {IDNO};
    page.OnExportFilesList();
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_FALSE(plat::PathExists(folder + "/other.txt"));
}

// A list that cannot be written says why.
TEST(FileListExport, AListThatCannotBeMadeSaysWhy)
{
    CMemoryFiles files;
    files.File(files.Root(), "a.txt", "a");
    files.Finish();
    CBarePage shown(&files);
    CScriptedFileDialogs dialogs;
    // The missing parent folder makes creating the file fail with error 2, "no such file",
    // whichever user runs the test.
    dialogs.saveFile = testsupport::ScratchFolder("export-nowhere") + "/no such folder/list.txt";
    apptest::CScriptedBoxes boxes;
    boxes.answers = {IDYES, IDOK};
    shown.page.OnExportFilesList();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].text, "Failed to export files list!\n\nno such file or folder (error 2).");
    // The mask picks the icon bits out of the message box flags, leaving out the buttons and other
    // options.
    EXPECT_EQ(boxes.shown[1].flags & 0xF0, MB_ICONERROR);
}

// A long listing runs under the progress dialog, whose Cancel stops it and takes the half-written list away.
TEST(FileListExport, ManyFilesAreListedUnderTheProgressDialogThatCanStopIt)
{
    // Ten folders with 1000 files of 10 bytes each, so the listing gives 10000 bytes per folder
    // and is long enough to bring up the progress dialog.
    CMemoryFiles files;
    for (int folder = 0; folder < 10; ++folder) {
        tagTreeNode* f = files.Folder(files.Root(), "F" + std::to_string(folder));
        for (int i = 0; i < 1000; ++i)
            files.SizedFile(f, std::to_string(i) + ".txt", 10);
    }
    files.Finish();
    CBarePage shown(&files);
    const std::string folder = testsupport::ScratchFolder("export-many");
    CScriptedFileDialogs dialogs;

    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        dialogs.saveFile = folder + (cancel ? "/stopped.txt" : "/whole.txt");
        std::vector<std::string> progress;
        QTimer poll;
        // The export does not return until it has ended, so the dialog is reached from a timer
        // that fires while the dialog's events are being processed.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = dynamic_cast<CProgressDlg*>(QApplication::activeModalWidget());
            // The recorded title doubles as a flag: after the dialog has been seen once, later
            // timer ticks do nothing, so Cancel is clicked at most once.
            if (dialog == nullptr || !progress.empty())
                return;
            progress.push_back(dialog->windowTitle().toStdString());
            ASSERT_NE(dialog->GetCancelButton(), nullptr);
            if (cancel)
                dialog->GetCancelButton()->click();
        });
        poll.start(0);
        apptest::CScriptedBoxes boxes;
        boxes.answers = {IDYES, IDOK};
        shown.page.OnExportFilesList();
        poll.stop();
        // Exactly one title shows that the dialog did come up; without this check the run without
        // Cancel could pass with no dialog at all.
        EXPECT_EQ(progress, std::vector<std::string>{"Exporting files list..."});
        if (cancel) {
            // Only the question: stopping is no failure and no success.
            EXPECT_EQ(boxes.shown.size(), 1u);
            EXPECT_FALSE(plat::PathExists(dialogs.saveFile));
        } else {
            ASSERT_EQ(boxes.shown.size(), 2u);
            EXPECT_EQ(boxes.shown[1].text, "Mission complete!");
            const std::string list = testsupport::ReadWholeFile(dialogs.saveFile);
            // F9 is the last folder added and 999.txt its last file, so finding both shows that
            // the listing ran to its end.
            EXPECT_NE(list.find("Directory of R\\F9\r\n"), std::string::npos);
            EXPECT_NE(list.find("  999.txt\r\n\t\t1000 File(s) \t10000 bytes"), std::string::npos);
        }
    }
}

}  // namespace

namespace {

// What the page asks of the preview dialogs.
struct CRecordingDialogs : IPreviewDialogs {
    std::vector<std::string> calls;
    bool imageLoads = true;
    // Runs inside the call that plays the file, while the copy is still on the disk.
    std::function<void(const std::string&)> onPlay;
    CRecordingDialogs() { SetPreviewDialogs(this); }
    ~CRecordingDialogs() override { SetPreviewDialogs(nullptr); }
    // Records the size of the stream it is given, which tells the test how much the page was ready
    // to show.
    void ViewAsText(QWidget*, IOutStream* stream) override
    {
        uint64_t size = 0;
        stream->GetSize(&size);
        calls.push_back("text " + std::to_string(size));
    }
    bool ViewAsImage(QWidget*, IOutStream*) override
    {
        calls.push_back("image");
        // The page takes false as an image that could not be shown, so a test can bring about that
        // case without a broken picture.
        return imageLoads;
    }
    void ViewAsVideoAudio(QWidget*, const std::string& path) override
    {
        calls.push_back("play " + path);
        if (onPlay)
            onPlay(path);
    }
};

TEST(FoundFilesViews, RefusalsLimitsAndTheCopyOfAtMostTenMiB)
{
    const std::string temp = testsupport::ScratchFolder("preview-temp");
    // Has to be set before the first file is played, so that the copies land in a folder of the
    // test's own where it can look for them and for what is left.
    setenv("TMPDIR", temp.c_str(), 1);
    CMemoryFiles files;
    tagTreeNode* root = files.Root();
    const std::string tenMiB(10 * 1024 * 1024, 't');
    files.File(root, "exactly.txt", tenMiB);
    files.File(root, "one-more.txt", tenMiB + "!");
    files.File(root, "clip.avi", "short clip");
    files.File(root, "packed.txt", "c", 0, kStateLive, 0x820);
    files.File(root, "sealed.txt", "e", 0, kStateLive, 0x60);
    tagTreeNode* noSize = files.File(root, "nosize.txt", "?");
    // Clears the flag that says the record's size is known and leaves the size field itself alone,
    // so the page has to go by the flag.
    noSize->pRecord->u16FieldMask &= static_cast<uint16_t>(~kFieldSize);
    files.Finish();
    CBarePage shown(&files);
    CFileListDlg& page = shown.page;
    CFileListCtrl* list = page.GetBrowser()->GetFileListCtrl();
    CRecordingDialogs dialogs;
    apptest::CScriptedBoxes boxes;
    // The logs are emptied after the selection, so they hold only what the following command
    // brings about.
    auto select = [&](int row) {
        list->SelectOnlyRow(row);
        boxes.shown.clear();
        dialogs.calls.clear();
    };

    select(-1);
    list->clearSelection();
    page.OnViewAsText();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Please select a file.");
    struct {
        int row;
        const char* message;
    } refused[] = {
        {3, "Vardamo cannot preview an NTFS compressed file.\nPlease save the file to your disk and view its contents there."},
        {4, "Vardamo cannot preview an NTFS encrypted file.\nPlease save the file to your disk and view its contents there."},
        {5, "The file size is invalid."},
    };
    // Rows 3, 4 and 5 are packed.txt, sealed.txt and nosize.txt in the order of adding. Each is
    // refused before a viewer is opened, hence the empty call list.
    for (const auto& r : refused) {
        select(r.row);
        page.OnViewAsImage();
        ASSERT_EQ(boxes.shown.size(), 1u) << r.row;
        EXPECT_EQ(boxes.shown[0].text, r.message);
        EXPECT_TRUE(dialogs.calls.empty());
    }

    // Text: 10 MiB opens, one byte more is refused.
    select(0);
    page.OnViewAsText();
    // 10 * 1024 * 1024 = 10485760, so the limit itself is still allowed.
    EXPECT_EQ(dialogs.calls, (std::vector<std::string>{"text 10485760"}));
    select(1);
    page.OnViewAsText();
    EXPECT_TRUE(dialogs.calls.empty());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Only text files of up to 10 MB can be previewed.");

    // An image the viewer cannot read.
    select(2);
    dialogs.imageLoads = false;
    page.OnViewAsImage();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "The file is damaged, or the image viewer does not support its format.");

    // Video: a file above 10 MiB plays a copy of its first 10 MiB, a smaller one a whole copy made by the reader;
    // each copy lies in a new folder only the user may enter, which goes after playing.
    std::string played;
    std::string playedFrom;
    unsigned folderMode = 0;
    // The copy is read and its folder examined here, because both are gone once the page's command
    // returns.
    dialogs.onPlay = [&](const std::string& path) {
        played = testsupport::ReadWholeFile(path);
        playedFrom = path;
        struct stat st {};
        ::stat(path.substr(0, path.rfind('/')).c_str(), &st);
        folderMode = st.st_mode & 0777;
    };
    select(1);
    page.OnViewAsVideoAudio();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text,
              "The file is too big to load: only its first 10 MB are previewed.");
    // The file has 10485761 bytes; the copy stops before the final "!".
    EXPECT_EQ(played, tenMiB);
    EXPECT_EQ(playedFrom.rfind(temp + "/vardamo-preview-", 0), 0u) << playedFrom;
    EXPECT_EQ(playedFrom.substr(playedFrom.rfind('/')), "/one-more.txt");
    EXPECT_EQ(folderMode, 0700u);

    select(2);
    page.OnViewAsVideoAudio();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(played, "short clip");
    EXPECT_EQ(playedFrom.substr(playedFrom.rfind('/')), "/clip.avi");
    // Both plays have run by now, so an empty folder means that each one's copy and the new folder
    // around it were removed.
    EXPECT_TRUE(std::filesystem::is_empty(temp));
    unsetenv("TMPDIR");
}

}  // namespace

namespace {

// A reader manager holding the one reader of the test.
struct COneReader : KFileSystemMgr {
    // Not owned: it points to the sample's files, which the fixture keeps alive for longer than
    // this manager.
    IFileSystem* reader;
    explicit COneReader(IFileSystem* r) : reader(r) {}
    int32_t GetCount() override { return 1; }
    IFileSystem* GetAt(int32_t index) override { return index == 0 ? reader : nullptr; }
};

class FoundFilesInFrame : public ::testing::Test {
protected:
    // Sets the state's readers and registers the frame before the views are shown, so that the
    // page finds both when it is activated. View 3 of the recovery page is the found-files page.
    FoundFilesInFrame() : state(&sample.files), readers(&sample.files)
    {
        volumes.count = 1;
        state.readers = &readers;
        SetMainFrame(&frame);
        EXPECT_TRUE(frame.Create("Vardamo", QRect(0, 0, 800, 600)));
        frame.GetPageManager()->ShowViewAt(1);
        Recovery()->ShowViewAt(3);
        page = dynamic_cast<CFileListDlg*>(Recovery()->GetViewAt(3));
    }
    // Runs before the members are destroyed, so the global pointer never refers to a frame that is
    // going away.
    ~FoundFilesInFrame() override { SetMainFrame(nullptr); }
    CBothViewAndManager* Recovery() { return frame.GetRecoveryPage(); }

    apptest::CFakeVolumes volumes;
    CSample sample;
    CTestState state;
    COneReader readers;
    CMainFrame frame;
    CFileListDlg* page = nullptr;
};

TEST_F(FoundFilesInFrame, BackGoesToTheCandidatesWhileAReaderHasSomeElseToTheDevices)
{
    ASSERT_NE(page, nullptr);
    apptest::CScriptedBoxes boxes;
    boxes.answers = {IDNO};
    // No leaves the view where it is; the text of the question already names the place the page
    // would go back to.
    page->OnBack();
    EXPECT_EQ(Recovery()->GetActiveIndex(), 3);
    EXPECT_EQ(boxes.shown.at(0).text, "Return to the device list?");

    // With candidates the way back is view 2, and the devices are not read again. Leaving also
    // deactivates the page, which is why its list is empty.
    sample.files.candidates = 2;
    boxes.answers = {IDYES};
    page->OnBack();
    EXPECT_EQ(Recovery()->GetActiveIndex(), 2);
    EXPECT_EQ(state.refreshes, 0);
    EXPECT_EQ(page->GetBrowser()->GetFileListCtrl()->GetRowCount(), 0);

    // The reader still has its 2 candidates here, so it is the module alone that sends the page to
    // the devices and causes the refresh.
    state.module = kModuleUndelete;  // Undelete Recovery never has candidates to go back to
    Recovery()->ShowViewAt(3);
    boxes.answers = {IDYES};
    page->OnBack();
    EXPECT_EQ(Recovery()->GetActiveIndex(), 0);
    EXPECT_EQ(state.refreshes, 1);
}

// Runs the action on the first modal dialog of type T that comes up while the caller's call runs.
template <class T>
class COnModal {
public:
    // The caller's call blocks in the modal dialog's own event loop, and the timer keeps firing in
    // that loop. The action should close the dialog, or the blocked call does not return.
    explicit COnModal(std::function<void(T*)> action) : m_action(std::move(action))
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            if (T* dialog = dynamic_cast<T*>(QApplication::activeModalWidget()); dialog != nullptr && !m_bDone) {
                // Set before the action runs: the action may process events itself, and a timer
                // tick during that time must not start it again.
                m_bDone = true;
                m_action(dialog);
            }
        });
        m_poll.start(5);
    }
    bool Done() const { return m_bDone; }

private:
    std::function<void(T*)> m_action;
    QTimer m_poll;
    bool m_bDone = false;
};

TEST_F(FoundFilesInFrame, SaveFilesAsksForAFolderAndKeepsItForNextTime)
{
    apptest::CScriptedBoxes boxes;
    // Nothing is checked yet, so the page answers with a message and opens no dialog.
    page->OnSaveFiles();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Please select the files you would like to recover.");

    // Checks the folder in the node tree directly, without a click; the page reads the checks from
    // there when it saves.
    sample.files.Tree().SetCheck(sample.files.Find("Alpha"), true);
    const std::string target = testsupport::ScratchFolder("page-save");
    boxes.shown.clear();
    {
        COnModal<CSaveSettingDlg> fill([&](CSaveSettingDlg* dialog) {
            // Control 1032 is the folder's edit field; 1 and 2 are the usual numbers of OK and
            // Cancel.
            static_cast<QLineEdit*>(dialog->GetDlgItem(1032))->setText(QString::fromStdString(target));
            static_cast<QAbstractButton*>(dialog->GetDlgItem(1))->click();
        });
        page->OnSaveFiles();
        EXPECT_TRUE(fill.Done());
    }
    EXPECT_EQ(page->GetLastSaveFolder(), target);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "OK! The selected files are saved to '" + target + "'.");
    // The folder Alpha is made again below the target, with its files inside it.
    EXPECT_EQ(testsupport::ReadWholeFile(target + "/Alpha/a3.txt"), "333");

    // The next save starts from that folder; Cancel saves nothing.
    std::string shown;
    {
        COnModal<CSaveSettingDlg> cancel([&](CSaveSettingDlg* dialog) {
            shown = static_cast<QLineEdit*>(dialog->GetDlgItem(1032))->text().toStdString();
            static_cast<QAbstractButton*>(dialog->GetDlgItem(2))->click();
        });
        page->OnSaveFiles();
    }
    EXPECT_EQ(shown, target);
    // Still the one message from the first save, so Cancel ended without a word.
    EXPECT_EQ(boxes.shown.size(), 1u);
}

TEST_F(FoundFilesInFrame, RightClickOpensThePreviewMenu)
{
    frame.show();
    apptest::PumpEvents();
    CFileListCtrl* list = page->GetBrowser()->GetFileListCtrl();
    const QPoint at = list->visualRect(list->model()->index(0, 0)).center();
    // The press alone brings up the menu, and the menu does not block, so the test can go on to
    // examine it while it is open.
    Mouse(list->viewport(), QEvent::MouseButtonPress, at, Qt::RightButton);
    apptest::PumpEvents();
    QMenu* menu = page->GetContextMenu();
    EXPECT_TRUE(menu->isVisible());
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[0]->text(), "View as &Text");
    EXPECT_EQ(menu->actions()[2]->data().toInt(), CFileListDlg::kCmdViewVideoAudio);
    menu->hide();
    CRecordingDialogs dialogs;
    // Row 0 is readme.TXT with "hello, world", 12 bytes. Triggering the action takes the same way
    // as choosing it in the menu.
    menu->actions()[0]->trigger();
    EXPECT_EQ(dialogs.calls, (std::vector<std::string>{"text 12"}));
    frame.hide();
}

}  // namespace

namespace {

// The same opening and closing as with the recording panel, here with the previewer's real one,
// since no factory is set.
TEST(FileBrowseWnd, TheQuickPreviewersPanelOpensAndClosesTheBrowsersBottom)
{
    CSample sample;
    CTestState state(&sample.files);
    CFileBrowseWnd browser;
    browser.resize(600, 400);
    browser.show();
    browser.SetNodeTree(&sample.files.Tree());
    browser.GetFileTreeCtrl()->SetRootNode(sample.files.Root());
    IPreviewPanel* panel = browser.GetPreviewerPanel();
    panel->Collapse();
    apptest::PumpEvents();
    EXPECT_EQ(browser.GetPanelHeight(), 16);
    // The gap above the panel is part of the panel height, so the widget gets 3 pixels less.
    EXPECT_EQ(panel->GetWnd()->geometry().height(), 16 - 3);
    // This is the Enter key of the keypad, which Qt tells apart from Key_Return; both have to open
    // the panel.
    Key(browser.GetFileListCtrl(), Qt::Key_Enter);
    apptest::PumpEvents();
    EXPECT_FALSE(panel->IsCollapsed());
    EXPECT_EQ(browser.GetPanelHeight(), 150);
    // QRect::bottom is the last row inside the rectangle, so 1 is added to get the edge: 1 + 398 -
    // 150 = 249.
    EXPECT_EQ(browser.GetFileListCtrl()->geometry().bottom() + 1, 1 + 398 - 150);
}

}  // namespace

namespace {

// Uses the main frame's own parameters where the other tests put in a CTestState, and follows its
// full and filtered trees through changes of module and view.
TEST(FoundFilesState, TheApplicationStatesTreesBehindThePage)
{
    apptest::CFakeVolumes volumes;
    CMainFrame frame;
    SetMainFrame(&frame);
    ASSERT_TRUE(frame.Create("Vardamo", QRect(0, 0, 800, 600)));
    CGlobalParamTable* params = frame.GetGlobalParams();
    CSample sample;
    params->GetFullTree()->CopyFrom(sample.files.Tree(), nullptr);
    params->SetActiveFileSystem(&sample.files);
    params->SetRecoveryModule(kModuleUndelete);
    CBothViewAndManager* recovery = frame.GetRecoveryPage();
    frame.GetPageManager()->ShowViewAt(1);
    recovery->ShowViewAt(3);
    auto* page = dynamic_cast<CFileListDlg*>(recovery->GetViewAt(3));
    ASSERT_NE(page, nullptr);
    CFileListCtrl* list = page->GetBrowser()->GetFileListCtrl();
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"lost.doc"}));
    EXPECT_EQ(page->GetTotalText(), "Total 9B in 4 file(s).");
    EXPECT_EQ(FoundFilesState().GetActiveFileSystem(), &sample.files);
    // The filter works on a tree of its own: the full tree still has all the nodes that were
    // copied in.
    EXPECT_EQ(params->GetFullTree()->GetNodeCount(), sample.files.Tree().GetNodeCount());

    // Another module leaves the current tree as it is (the state's filtered tree here); the device page clears
    // the trees, after which the page shows nothing of them.
    recovery->ShowViewAt(2);
    params->SetRecoveryModule(kModuleAdvanced);
    recovery->ShowViewAt(3);
    EXPECT_EQ(FoundFilesState().GetCurrentTree(), params->GetCurrentTree());
    EXPECT_NE(params->GetCurrentTree(), params->GetFullTree());
    // Still just lost.doc, as the filtered tree made for Undelete Recovery is the one in use.
    EXPECT_EQ(list->GetRowCount(), 1);
    params->ResetFileTrees();
    params->GetFullTree()->CopyFrom(sample.files.Tree(), nullptr);
    recovery->ShowViewAt(2);
    recovery->ShowViewAt(3);
    // After the reset there is no filtered tree left, so the page takes the full one and lists all
    // 6 files of the root.
    EXPECT_EQ(FoundFilesState().GetCurrentTree(), params->GetFullTree());
    EXPECT_EQ(list->GetRowCount(), 6);
    // The device page clears both trees when it is shown, so the way back finds nothing to list.
    recovery->ShowViewAt(0);
    recovery->ShowViewAt(3);
    EXPECT_EQ(list->GetRowCount(), 0);
    EXPECT_EQ(page->GetTotalText(), "Total 0B in 0 file(s).");
    // The frame is a local variable, so the global pointer to it has to be cleared before the test
    // returns.
    SetMainFrame(nullptr);
}

}  // namespace
