// The file list as a model over a folder of a million files: every row is there without an item of its own,
// sorting orders all of them, and checking all of them goes through the node tree's counts. The figures are
// printed (and recorded as test properties); bench/app/browser/appfilelist.cpp measures the same at two sizes.
#include "apptestsupport.h"
#include "foundfilestest.h"

#include "app/browser/filebrowsewnd.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

double MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

TEST(FileListModel, AMillionRowsSortAndAreCheckedThroughTheNodeTree)
{
    constexpr uint32_t kCount = 1000000;
    foundtest::CMemoryFiles files;
    uint64_t total = 0;
    uint32_t seed = 12345;
    char name[32];
    for (uint32_t i = 0; i < kCount; ++i) {
        seed = seed * 1103515245u + 12345u;
        const uint64_t size = seed % 100000;
        // Names in a scrambled order; every tenth file has another type.
        std::snprintf(name, sizeof name, "f%07u.%s", static_cast<uint32_t>((uint64_t{i} * 7919u) % kCount), i % 10 == 0 ? "jpg" : "dat");
        files.SizedFile(files.Root(), name, size);
        total += size;
    }
    KNodeTree& tree = files.Finish();

    CFileBrowseWnd browser;
    browser.resize(800, 500);
    browser.show();
    browser.SetNodeTree(&tree);
    CFileListCtrl* list = browser.GetFileListCtrl();
    auto start = std::chrono::steady_clock::now();
    browser.GetFileTreeCtrl()->SetRootNode(files.Root());
    const double fillMs = MsSince(start);
    ASSERT_EQ(list->model()->rowCount(), static_cast<int>(kCount));

    start = std::chrono::steady_clock::now();
    list->OnColumnClick(1);
    const double sizeSortMs = MsSince(start);
    for (uint32_t row = 1; row < kCount; ++row)
        ASSERT_LE(list->GetRowNode(row - 1)->pRecord->u64Size, list->GetRowNode(row)->pRecord->u64Size) << row;

    start = std::chrono::steady_clock::now();
    list->OnColumnClick(0);
    const double nameSortMs = MsSince(start);
    for (uint32_t row = 1; row < kCount; ++row)
        ASSERT_LT(std::strcmp(list->GetRowNode(row - 1)->pRecord->pName, list->GetRowNode(row)->pRecord->pName), 0);

    start = std::chrono::steady_clock::now();
    list->OnColumnClick(2);
    const double typeSortMs = MsSince(start);
    EXPECT_EQ(list->model()->index(0, 2).data().toString(), "DAT");
    EXPECT_EQ(list->model()->index(kCount - 1, 2).data().toString(), "JPG");

    start = std::chrono::steady_clock::now();
    QImage painted = list->viewport()->grab().toImage();
    const double paintMs = MsSince(start);
    EXPECT_FALSE(painted.isNull());

    // Every row selected, then Space: each row's node is checked in the tree, which keeps the totals.
    start = std::chrono::steady_clock::now();
    list->selectAll();
    list->setFocus();
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(list, &space);
    const double checkAllMs = MsSince(start);
    uint64_t bytes = 0;
    uint32_t count = 0;
    tree.GetCheckedStats(bytes, count);
    EXPECT_EQ(count, kCount);
    EXPECT_EQ(bytes, total);
    EXPECT_EQ(files.Root()->GetCheckState(), kCheckChecked);

    // And cleared at once from the folder's own check icon.
    start = std::chrono::steady_clock::now();
    tree.SetCheck(files.Root(), false);
    const double clearAllMs = MsSince(start);
    tree.GetCheckedStats(bytes, count);
    EXPECT_EQ(count, 0u);

    std::printf("1,000,000 rows: fill %.0f ms, sort by size %.0f ms, by name %.0f ms, by type %.0f ms, paint %.1f ms, "
                "check all (Space) %.0f ms, clear all %.0f ms\n",
                fillMs, sizeSortMs, nameSortMs, typeSortMs, paintMs, checkAllMs, clearAllMs);
    RecordProperty("sort_by_size_ms", static_cast<int>(sizeSortMs));
    RecordProperty("sort_by_name_ms", static_cast<int>(nameSortMs));
    RecordProperty("check_all_ms", static_cast<int>(checkAllMs));
    browser.hide();
}

}  // namespace
