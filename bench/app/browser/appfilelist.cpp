// The file list over one folder of 100,000 and of 1,000,000 files: filling the list, sorting by size and by name,
// painting the visible rows, and checking every row with Space. Prints each time at both sizes and the ratios
// (linear-log work gives about 12 from the smaller to the larger, more once the rows outgrow the caches); exits 1
// when a sort's ratio passes 20 or a million rows take more than 5 seconds to sort or to check.
//   bench-appfilelist [runs]   (best of runs, default 3)
#include <QApplication>
#include <QImage>
#include <QKeyEvent>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/browser/filebrowsewnd.h"
#include "kernel/fs/kfilenode.h"
#include "kernel/fs/knodetree.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct tagFigures {
    double fill = 1e30, sizeSort = 1e30, nameSort = 1e30, paint = 1e30, checkAll = 1e30;
};

// One folder of n files with scrambled names and sizes.
void MakeFolder(KFatFileNode& table, KNodeTree& tree, uint32_t n)
{
    tagFileNode* rootRecord = table.AddNamedNode("R");
    rootRecord->u16FieldMask = 0x85;
    rootRecord->u16Attributes = 0x10;
    tagTreeNode* root = tree.GetOrCreateRoot(rootRecord);
    uint32_t seed = 12345;
    char name[32];
    for (uint32_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        std::snprintf(name, sizeof name, "f%07u.dat", static_cast<uint32_t>((uint64_t{i} * 7919u) % n));
        tagFileNode* r = table.AddNamedNode(name);
        r->u16FieldMask = 0x87;
        r->u16Attributes = 0x20;
        r->u64Size = seed % 100000;
        tree.LinkChild(root, tree.AllocNode(r));
    }
}

tagFigures Measure(uint32_t n, int runs)
{
    tagFigures best;
    for (int run = 0; run < runs; ++run) {
        KFatFileNode table;
        KNodeTree tree;
        MakeFolder(table, tree, n);
        CFileBrowseWnd browser;
        browser.resize(800, 500);
        browser.show();
        browser.SetNodeTree(&tree);
        CFileListCtrl* list = browser.GetFileListCtrl();
        auto start = Clock::now();
        browser.GetFileTreeCtrl()->SetRootNode(tree.GetRoot());
        best.fill = std::min(best.fill, Ms(start));
        start = Clock::now();
        list->OnColumnClick(1);
        best.sizeSort = std::min(best.sizeSort, Ms(start));
        start = Clock::now();
        list->OnColumnClick(0);
        best.nameSort = std::min(best.nameSort, Ms(start));
        start = Clock::now();
        QImage painted = list->viewport()->grab().toImage();
        best.paint = std::min(best.paint, Ms(start));
        start = Clock::now();
        list->selectAll();
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
        QApplication::sendEvent(list, &space);
        best.checkAll = std::min(best.checkAll, Ms(start));
        uint64_t bytes = 0;
        uint32_t files = 0;
        tree.GetCheckedStats(bytes, files);
        if (files != n || painted.isNull()) {
            std::fprintf(stderr, "wrong result: %u of %u files checked\n", files, n);
            std::exit(2);
        }
        browser.hide();
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const tagFigures small = Measure(100000, runs);
    const tagFigures large = Measure(1000000, runs);
    std::printf("%-18s %12s %12s %8s\n", "", "100,000 rows", "1,000,000", "ratio");
    struct {
        const char* what;
        double a, b;
    } rows[] = {{"fill (ms)", small.fill, large.fill},         {"sort by size (ms)", small.sizeSort, large.sizeSort},
                {"sort by name (ms)", small.nameSort, large.nameSort}, {"paint (ms)", small.paint, large.paint},
                {"check all (ms)", small.checkAll, large.checkAll}};
    for (const auto& r : rows)
        std::printf("%-18s %12.1f %12.1f %8.1f\n", r.what, r.a, r.b, r.b / std::max(r.a, 0.001));
    const bool ok = large.sizeSort / std::max(small.sizeSort, 0.001) <= 20 &&
                    large.nameSort / std::max(small.nameSort, 0.001) <= 20 && large.sizeSort < 5000 &&
                    large.nameSort < 5000 && large.checkAll < 5000;
    return ok ? 0 : 1;
}
