// The found-files filter: the state predicates over a node's chain, the name, size and date tests, the filtered
// tree they make, the advanced filter dialog, and the page's filter run from end to end.
#include "apptestsupport.h"
#include "foundfilestest.h"
#include "treedump.h"

#include "app/browser/advancedfilterdlg.h"
#include "app/session/filefilter.h"
#include "app/browser/filelistdlg.h"
#include "app/recovery/progressdlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>

#include <functional>

namespace {

using foundtest::CMemoryFiles;
using foundtest::Time;

// Live and deleted entries, a deleted folder holding a live file, and "Lost Files" holding a live file.
struct CStates {
    CMemoryFiles files;
    // Four files of one byte each, so the totals checked further down can be counted by hand.
    CStates()
    {
        tagTreeNode* root = files.Root();
        files.File(root, "live.txt", "l");
        files.File(root, "del.txt", "d", 0, kStateDeleted);
        tagTreeNode* d = files.Folder(root, "D", kStateDeleted);
        files.File(d, "inD.txt", "i");
        // The folder is virtual and not deleted, yet what lies in it has to count as recovered,
        // which is why lost.txt belongs to both groups.
        tagTreeNode* lost = files.Folder(root, "Lost Files", kStateVirtual);
        files.File(lost, "lost.txt", "x");
        files.Finish();
    }
};

TEST(FileFilter, StatePredicatesLookAtTheWholeChain)
{
    CStates s;
    const auto tree = reinterpret_cast<uintptr_t>(&s.files.Tree());
    struct {
        const char* path;
        bool normal;
        bool deleted;
    } cases[] = {
        {"live.txt", true, false},
        {"del.txt", false, true},
        {"D/inD.txt", false, true},
        {"Lost Files/lost.txt", true, true},  // a live file in "Lost Files" passes both
    };
    for (const auto& c : cases) {
        const tagTreeNode* node = s.files.Find(c.path);
        ASSERT_NE(node, nullptr) << c.path;
        EXPECT_EQ(CFileFilterOps::IsNormalNode(node, tree), c.normal) << c.path;
        EXPECT_EQ(CFileFilterOps::IsDeletedNode(node, tree), c.deleted) << c.path;
    }

    KNodeTree filtered;
    KNodeTree& full = s.files.Tree();
    // With both states wanted there is nothing to drop, so the full tree itself comes back and no
    // copy is made. Callers must therefore use the returned pointer and not assume the result is
    // in filtered.
    EXPECT_EQ(CFileFilterOps::FilterByState(full, filtered, true, true), &full);
    EXPECT_EQ(CFileFilterOps::FilterByState(full, filtered, true, false), &filtered);
    // D is gone because its live file counts as deleted through its parent. The children come in
    // the reverse of the order in which CStates added them.
    EXPECT_EQ(testsupport::DumpTree(filtered), "R(Lost Files(lost.txt),live.txt)");
    CFileFilterOps::FilterByState(full, filtered, false, true);
    EXPECT_EQ(testsupport::DumpTree(filtered), "R(Lost Files(lost.txt),D(inD.txt),del.txt)");
    CFileFilterOps::FilterByState(full, filtered, false, false);
    // With neither state wanted there is not even a root, unlike a filter that merely rejects
    // every file.
    EXPECT_EQ(filtered.GetRoot(), nullptr);
}

TEST(FileFilter, NameSizeAndDateTestsMakeTheFilteredTree)
{
    CMemoryFiles files;
    tagTreeNode* root = files.Root();
    // The three files differ in name, size and time so that each test can separate them: 5, 0 and
    // 3000 bytes, and times on, just after and before 1 May 2006.
    files.File(root, "old_report_2.doc", "12345", Time(2006, 5, 1, 23, 59, 59));
    files.File(root, "empty.txt", "", Time(2006, 5, 2));
    tagTreeNode* pics = files.Folder(root, "pics");
    files.File(pics, "a.jpg", std::string(3000, 'j'), Time(2006, 4, 30, 12));
    files.Finish();
    KNodeTree& full = files.Tree();
    // Checked before any filtering, so that the end of the test can show which tree keeps the
    // marks.
    full.SetCheck(root, true);
    KNodeTree filtered;
    KNodeTree* current = nullptr;

    // Gives "full" when the filter handed back the unfiltered tree, and otherwise the dump of the
    // copy, so one string tells both which tree is current and what it holds.
    auto run = [&](const tagFileFilter& f) {
        EXPECT_EQ(CFileFilterOps::ApplyFilter(full, filtered, f, current), BoolResult::kTrue);
        return current == &full ? std::string("full") : testsupport::DumpTree(filtered);
    };
    tagFileFilter none;
    EXPECT_EQ(run(none), "full");

    tagFileFilter name;
    name.bByName = 1;
    // Upper case on purpose: the pattern still finds old_report_2.doc, so letter case does not
    // matter.
    name.Patterns = {"*REPORT*"};
    EXPECT_EQ(run(name), "R(old_report_2.doc)");  // the folder of rejected files is gone
    // One matching pattern is enough: a.jpg passes by the first and empty.txt by the second.
    name.Patterns = {"*.jpg", "*.txt"};
    EXPECT_EQ(run(name), "R(empty.txt,pics(a.jpg))");
    // The name test is still on, but an empty list rejects nothing.
    name.Patterns.clear();
    EXPECT_EQ(run(name), "R(old_report_2.doc,empty.txt,pics(a.jpg))");

    tagFileFilter size;
    size.bBySize = 1;  // 0 to 0 bytes
    EXPECT_EQ(run(size), "R(empty.txt)");
    // Both bounds are inclusive: the files of exactly 5 and exactly 3000 bytes stay, and the empty
    // one goes.
    size.u64MinSize = 5;
    size.u64MaxSize = 3000;
    EXPECT_EQ(run(size), "R(old_report_2.doc,pics(a.jpg))");

    // The to-date moved to the end of its day: 2006-05-01 keeps 23:59:59 and drops the next midnight.
    tagFileFilter date;
    date.bByDate = 1;
    // Kind 1 compares the time that was given to files.File, while kind 0 below finds no time to
    // compare.
    date.u32DateKind = 1;
    date.u64From = Time(2006, 5, 1);
    date.u64To = CFileFilterOps::EndOfDay(Time(2006, 5, 1));
    EXPECT_EQ(date.u64To, Time(2006, 5, 1, 23, 59, 59) + 999 * 10000);
    // The neighbours show both edges: a.jpg of 30 April falls before the from-date, and empty.txt,
    // dated midnight of 2 May, just after the end of the day.
    EXPECT_EQ(run(date), "R(old_report_2.doc)");
    date.u32DateKind = 0;  // no creation times at all
    // Files without the chosen time are rejected, but the root stays.
    EXPECT_EQ(run(date), "R");

    // A filtered tree starts without check marks; the full tree keeps its own.
    run(name);
    EXPECT_EQ(testsupport::DumpTree(filtered, true), "R:0(old_report_2.doc:0,empty.txt:0,pics:0(a.jpg:0))");
    uint64_t bytes = 0;
    uint32_t count = 0;
    filtered.GetCheckedStats(bytes, count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(root->GetCheckState(), kCheckChecked);

    tagFileFilter neither;
    neither.bShowNormal = neither.bShowDeleted = 0;
    // Showing neither state gives kFalse and still switches current to the filtered tree, whose
    // root is null, so whoever uses current must cope with a tree without a root.
    EXPECT_EQ(CFileFilterOps::ApplyFilter(full, filtered, neither, current), BoolResult::kFalse);
    EXPECT_EQ(current, &filtered);
    EXPECT_EQ(filtered.GetRoot(), nullptr);
}

TEST(FileFilter, SignatureScanFilesHaveNoTimesAndAreNeverNormal)
{
    CMemoryFiles files("RAW");
    // The root is raw as well, because the state predicates look at a node's whole chain and not
    // just at the file.
    files.Root()->pRecord->u8State = kStateRaw;
    tagTreeNode* jpg = files.Folder(files.Root(), "JPG", kStateRaw | kStateVirtual);
    files.File(jpg, "file0001.jpg", "j", 0, kStateRaw);
    files.File(jpg, "file0002.jpg", "jj", 0, kStateRaw);
    files.Finish();
    KNodeTree filtered;
    KNodeTree* current = nullptr;
    tagFileFilter date;
    date.bByDate = 1;
    // The files carry time 0, far outside this range, and still pass: the date test does not apply
    // to raw files, though it rejects ordinary files without a time.
    date.u64From = Time(2020, 1, 1);
    date.u64To = Time(2020, 1, 2);
    CFileFilterOps::ApplyFilter(files.Tree(), filtered, date, current);
    EXPECT_EQ(testsupport::DumpTree(filtered), "RAW(JPG(file0001.jpg,file0002.jpg))");
    tagFileFilter normalOnly;
    normalOnly.bShowDeleted = 0;
    // The name test has no patterns and so rejects nothing; it is the state alone that empties the
    // tree down to its root.
    normalOnly.bByName = 1;
    CFileFilterOps::ApplyFilter(files.Tree(), filtered, normalOnly, current);
    EXPECT_EQ(testsupport::DumpTree(filtered), "RAW");
    tagFileFilter deletedOnly;
    // Raw files count as deleted, so hiding the normal ones loses none of them.
    deletedOnly.bShowNormal = 0;
    CFileFilterOps::ApplyFilter(files.Tree(), filtered, deletedOnly, current);
    // Three copies, each reversing every child list.
    EXPECT_EQ(testsupport::DumpTree(filtered), "RAW(JPG(file0002.jpg,file0001.jpg))");
}

TEST(FileFilter, PatternTextSplitsAtCommasAndSemicolons)
{
    // The text splits into five pieces, of which three are blank or empty and are dropped; the
    // other two lose the blanks around them.
    EXPECT_EQ(CFileFilterOps::SplitPatterns("  *.doc , ;; report  ;"), (std::vector<std::string>{"*.doc", "report"}));
    EXPECT_EQ(CFileFilterOps::SplitPatterns("a,b"), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(CFileFilterOps::SplitPatterns(" ; , ").empty());
    // The text has 520 bytes, and a cut after 519 would leave half a character, so the whole
    // character goes and 518 bytes remain.
    std::string longName = std::string(518, 'a') + "\xC3\xA9";  // a two-byte character across byte 519
    EXPECT_EQ(CFileFilterOps::SplitPatterns(longName)[0], std::string(518, 'a'));
}

// Each test gets a dialog whose window is created but not run modally, so the test can fill in
// controls and press OK directly.
class AdvancedFilter : public ::testing::Test {
protected:
    AdvancedFilter() { dialog.Create(nullptr); }
    template <class T>
    T* Item(int id)
    {
        // The cast is unchecked, so T must be the real class of the control or one of its bases.
        return static_cast<T*>(dialog.GetDlgItem(id));
    }
    void Ok() { Item<QAbstractButton>(1)->click(); }
    CAdvancedFilterDlg dialog{nullptr};
};

TEST_F(AdvancedFilter, ABareWordMatchesAnywhereListsStayAsTheyAre)
{
    struct {
        const char* typed;
        // Stars are added only to a text without a star or separator. An empty text stays empty
        // and does not become "**".
        const char* taken;
    } cases[] = {{"report", "*report*"}, {"*.doc", "*.doc"}, {"a,b", "a,b"}, {"a;b", "a;b"}, {"", ""}};
    for (const auto& c : cases) {
        Item<QComboBox>(1020)->setCurrentText(c.typed);
        Ok();
        EXPECT_EQ(dialog.GetPatternText(), c.taken) << c.typed;
    }
    // The texts typed above have not joined the list: its first entry is still the preset one.
    EXPECT_EQ(Item<QComboBox>(1020)->count(), 5);
    EXPECT_EQ(Item<QComboBox>(1020)->itemText(0), "*.doc,*.xls,*.ppt,*.pub");
    EXPECT_EQ(Item<QComboBox>(1015)->currentText(), "Created");
}

TEST_F(AdvancedFilter, SizeArrowsStepTheStoredValueAndBadSizesAreRefused)
{
    QScrollBar* minimum = Item<QScrollBar>(1013);
    // The direction is reversed against the scroll bar's own: a step down in its value raises the
    // number in the field.
    minimum->triggerAction(QAbstractSlider::SliderSingleStepSub);  // the up arrow
    EXPECT_EQ(Item<QLineEdit>(1030)->text(), "1");
    minimum->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    minimum->triggerAction(QAbstractSlider::SliderSingleStepAdd);  // not below 0
    EXPECT_EQ(Item<QLineEdit>(1030)->text(), "0");
    Item<QLineEdit>(1031)->setText("12");  // typed, not yet taken: the arrow starts from the stored 0
    Item<QScrollBar>(1014)->triggerAction(QAbstractSlider::SliderSingleStepSub);
    // The typed 12 is lost: the stored 0 plus one step gives 1.
    EXPECT_EQ(Item<QLineEdit>(1031)->text(), "1");

    // Collects the message boxes, so it has to exist before the OK that is going to fail.
    apptest::CScriptedBoxes boxes;
    Item<QLineEdit>(1030)->setText("ten");
    Ok();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Failed to read the settings! Please try again.");
    // The mask 0xF0 keeps the icon bits of the flags and leaves out the button bits.
    EXPECT_EQ(boxes.shown[0].flags & 0xF0, MB_ICONERROR);
    // A refused size leaves the dialog open, so the entry can be corrected and OK pressed again,
    // as happens next.
    EXPECT_TRUE(dialog.HasWindow());
    Item<QLineEdit>(1030)->setText(" 7 ");
    Ok();
    EXPECT_EQ(dialog.GetMinSize(), 7u);
    EXPECT_EQ(dialog.result(), IDOK);
}

TEST(AdvancedFilterDlg, DoNotUseFilterClearsTheTestsAndInUndeleteModeKeepsTheStates)
{
    for (bool undelete : {false, true}) {
        CAdvancedFilterDlg dialog(nullptr);
        dialog.SetUndeleteMode(undelete);
        // Starts from a value that differs from the default, so that the end of the loop can tell
        // a reset from a kept setting.
        dialog.SetShowNormal(false);
        dialog.Create(nullptr);
        EXPECT_EQ(dialog.GetDlgItem(1016)->isHidden(), undelete);
        EXPECT_EQ(dialog.GetDlgItem(1019)->isHidden(), undelete);
        // Switched on first, so that the later check shows the name test being cleared and not
        // merely never set.
        static_cast<QCheckBox*>(dialog.GetDlgItem(1010))->setChecked(true);
        static_cast<QAbstractButton*>(dialog.GetDlgItem(1022))->click();
        EXPECT_FALSE(dialog.GetDlgItem(1010)->isEnabled());
        static_cast<QAbstractButton*>(dialog.GetDlgItem(1))->click();
        EXPECT_FALSE(dialog.GetByName());
        // Outside undelete mode the state goes back to shown. In undelete mode, where 1016 and
        // 1019 are hidden, the false set above must survive.
        EXPECT_EQ(dialog.GetShowNormal(), !undelete);
        EXPECT_TRUE(dialog.GetShowDeleted());
    }
}

TEST(FoundFilesFilter, ThePageShowsTheFilteredTreeWithFreshFigures)
{
    CStates s;
    foundtest::CTestState state(&s.files);
    // All four files are checked up front, so the 0 files selected after filtering show that the
    // marks were not carried over.
    s.files.Tree().SetCheck(s.files.Root(), true);
    QWidget host;
    CFileListDlg page;
    page.Create(&host);
    page.OnViewActivate(true);
    EXPECT_EQ(page.GetSelectedText(), "Selected 4B in 4 file(s).");

    // The dialog runs modally: fill it in and press OK once it is up.
    bool filled = false;
    // OnFilter does not return until the dialog closes, so the test can act on it only from a
    // timer that fires in the dialog's own event loop.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<CAdvancedFilterDlg*>(QApplication::activeModalWidget());
        if (dialog == nullptr || filled)
            return;
        // The timer goes on firing until OnFilter returns, and the flag keeps a later tick from
        // filling in the dialog twice.
        filled = true;
        static_cast<QCheckBox*>(dialog->GetDlgItem(1010))->setChecked(true);
        // The blanks around both patterns must be trimmed for inD.txt to match. With normal files
        // switched off, lost.txt still passes, as it counts as deleted too.
        static_cast<QComboBox*>(dialog->GetDlgItem(1020))->setCurrentText(" *lost* ; inD.txt ");
        static_cast<QCheckBox*>(dialog->GetDlgItem(1019))->setChecked(false);
        static_cast<QAbstractButton*>(dialog->GetDlgItem(1))->click();
    });
    poll.start(5);
    page.OnFilter();
    poll.stop();
    // Without this stop, a dialog that never came up would show only as puzzling differences in
    // the checks below.
    ASSERT_TRUE(filled);
    EXPECT_FALSE(page.GetShowNormal());
    EXPECT_EQ(testsupport::DumpTree(*state.current), "R(Lost Files(lost.txt),D(inD.txt))");
    EXPECT_EQ(page.GetTotalText(), "Total 2B in 2 file(s).");
    EXPECT_EQ(page.GetSelectedText(), "Selected 0B in 0 file(s).");
    EXPECT_EQ(page.GetBrowser()->GetFileTreeCtrl()->model()->rowCount(
                  page.GetBrowser()->GetFileTreeCtrl()->RootItem()),
              2);
}

// Runs the page's filter, answering the dialog with `fill` (which sees it as it opened), and records the progress
// dialogs that showed meanwhile.
std::vector<std::string> RunFilter(CFileListDlg& page, const std::function<void(CAdvancedFilterDlg*)>& fill)
{
    std::vector<std::string> progress;
    bool filled = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* shown = dynamic_cast<CProgressDlg*>(modal)) {
            // The suffix marks a dialog that offers Cancel, so a caller expecting the bare title
            // also proves that there is no such button.
            const std::string title = shown->windowTitle().toStdString();
            if (progress.empty() || progress.back() != title)
                progress.push_back(title + (shown->GetCancelButton() != nullptr ? " (cancel)" : ""));
        }
        auto* dialog = dynamic_cast<CAdvancedFilterDlg*>(modal);
        if (dialog == nullptr || filled)
            return;
        filled = true;
        fill(dialog);
    });
    // An interval of 0 fires whenever the event loop is idle, so that a progress dialog shown only
    // briefly is still noticed.
    poll.start(0);
    page.OnFilter();
    poll.stop();
    EXPECT_TRUE(filled);
    return progress;
}

// Many files: the filter runs under the progress dialog (without Cancel, as half a filter would show a wrong
// list), and the dialog opens again with the filter in force.
TEST(FoundFilesFilter, ManyFilesAreFilteredUnderTheProgressDialogAndTheFilterIsShownAgain)
{
    CMemoryFiles files;
    // Makes 20 folders of 1000 files with sizes from 2048 to 3047 bytes; the even numbers are .doc
    // files, which makes 10000 of them.
    for (int folder = 0; folder < 20; ++folder) {
        tagTreeNode* f = files.Folder(files.Root(), "F" + std::to_string(folder));
        for (int i = 0; i < 1000; ++i)
            files.SizedFile(f, std::to_string(i) + (i % 2 == 0 ? ".doc" : ".txt"), 2048 + i);
    }
    files.Finish();
    foundtest::CTestState state(&files);
    QWidget host;
    CFileListDlg page;
    page.Create(&host);
    page.OnViewActivate(true);

    const auto item = [](CAdvancedFilterDlg* dialog, int id) { return dialog->GetDlgItem(id); };
    const std::vector<std::string> shown = RunFilter(page, [&](CAdvancedFilterDlg* dialog) {
        static_cast<QCheckBox*>(item(dialog, 1010))->setChecked(true);
        static_cast<QComboBox*>(item(dialog, 1020))->setCurrentText("*.doc");
        static_cast<QCheckBox*>(item(dialog, 1011))->setChecked(true);
        // The bounds are not in bytes, as 2 to 100 bytes would reject every file here. Read as KB,
        // the lower bound is 2048 bytes, exactly the size of the smallest file, so no .doc file is
        // lost to the size test.
        static_cast<QLineEdit*>(item(dialog, 1030))->setText("2");
        static_cast<QLineEdit*>(item(dialog, 1031))->setText("100");
        static_cast<QComboBox*>(item(dialog, 1015))->setCurrentIndex(1);
        static_cast<QAbstractButton*>(item(dialog, 1))->click();
    });
    EXPECT_EQ(shown, std::vector<std::string>{"Filtering files..."});
    // Each folder keeps 500 files with 500 * 2048 + 249500 = 1273500 bytes; 20 folders make
    // 25470000 bytes, which is 24.29 MB.
    EXPECT_EQ(page.GetTotalText(), "Total 24.29MB in 10000 file(s).");

    // Opened again, the dialog shows those tests; cancelled, the filter stays.
    RunFilter(page, [&](CAdvancedFilterDlg* dialog) {
        EXPECT_TRUE(static_cast<QCheckBox*>(item(dialog, 1010))->isChecked());
        EXPECT_EQ(static_cast<QComboBox*>(item(dialog, 1020))->currentText().toStdString(), "*.doc");
        EXPECT_TRUE(static_cast<QCheckBox*>(item(dialog, 1011))->isChecked());
        EXPECT_FALSE(static_cast<QCheckBox*>(item(dialog, 1012))->isChecked());
        EXPECT_EQ(static_cast<QLineEdit*>(item(dialog, 1030))->text().toStdString(), "2");
        EXPECT_EQ(static_cast<QLineEdit*>(item(dialog, 1031))->text().toStdString(), "100");
        // The date kind chosen earlier is remembered even though the date test itself, 1012, was
        // left off.
        EXPECT_EQ(static_cast<QComboBox*>(item(dialog, 1015))->currentIndex(), 1);
        static_cast<QAbstractButton*>(item(dialog, 2))->click();
    });
    EXPECT_EQ(page.GetTotalText(), "Total 24.29MB in 10000 file(s).");

    // A new result starts without a filter.
    page.OnViewActivate(true);
    // Only the opening state matters here, so the dialog is cancelled once its boxes have been
    // read.
    RunFilter(page, [&](CAdvancedFilterDlg* dialog) {
        EXPECT_FALSE(static_cast<QCheckBox*>(item(dialog, 1010))->isChecked());
        EXPECT_FALSE(static_cast<QCheckBox*>(item(dialog, 1011))->isChecked());
        static_cast<QAbstractButton*>(item(dialog, 2))->click();
    });
}

}  // namespace
