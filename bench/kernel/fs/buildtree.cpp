// Tree building and checking on big tables: builds trees of 100,000 and 1,000,000 records (10% folders) and prints
// both times and their ratio (linear work gives 10; the limit is 12), then the time to check a folder of 100,000
// files, and the memory a listed entry costs. Exits 1 when the ratio passes 12 or the check takes a second.
// With an image, it reads the volume once as the harness does and times the tree of its table, empty folders
// removed, as the listing builds it: the median of runs.
//   bench-buildtree [runs] [image]   (best of runs, default 3)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/kernel/fs/listingphase.h"
#include "kernel/fs/kbuildfiletree.h"
#include "kernel/fs/kfilenode.h"
#include "kernel/fs/knodetree.h"

namespace {

using Clock = std::chrono::steady_clock;

// A listed NTFS volume: the root and "Lost Files", then records in MFT order (not tree order): folders under
// earlier folders, files in random folders, 1% of them deleted with a parent that is gone.
void MakeTable(KNtfsFileNode& table, uint32_t n)
{
    std::mt19937 rng(12345);
    table.Clear();
    auto add = [&](const std::string& name, uint32_t id, uint32_t parent, bool folder, uint64_t size) {
        tagNtfsFileNode* r = table.AddNamedNode(name);
        r->u16FieldMask = 0x9F;
        r->u16Attributes = folder ? 0x10 : 0x20;
        r->u8State = 0x11;
        r->u32Id = id;
        r->u32ParentId = parent;
        r->u64Size = size;
    };
    add("(NTFS)", 0, 0, true, 0);
    add("Lost Files", 1, 0, true, 0);
    const uint32_t folders = n / 10;
    std::vector<uint32_t> ids(n - 2);
    for (uint32_t i = 0; i < ids.size(); ++i)
        ids[i] = 16 + i;
    // ids[0 .. folders) are folders; folder k's parent is an earlier folder, or the root.
    std::vector<uint32_t> order(ids.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    char name[32];
    for (uint32_t k : order) {
        if (k < folders) {
            uint32_t parent = k == 0 || rng() % 20 == 0 ? 0 : ids[rng() % k];
            std::snprintf(name, sizeof name, "Folder %u", k);
            add(name, ids[k], parent, true, 0);
        } else {
            bool orphan = rng() % 100 == 0;
            uint32_t parent = orphan ? 5000000 + rng() % 1000 : ids[rng() % folders];
            std::snprintf(name, sizeof name, "IMG_%06u.JPG", k);
            add(name, ids[k], parent, false, 1 + rng() % 4000000);
        }
    }
}

double BuildMs(uint32_t n, int runs, size_t* bytesPerEntry)
{
    KNtfsFileNode table;
    MakeTable(table, n);
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
        KNodeTree tree;
        auto start = Clock::now();
        uint32_t result = KBuildFileTree<tagNtfsFileNode, KNtfsFileNode>().Build(table, &tree, nullptr);
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (result != 0) {
            std::fprintf(stderr, "build failed: %u\n", result);
            std::exit(2);
        }
        best = std::min(best, ms);
        if (bytesPerEntry != nullptr)
            *bytesPerEntry = (table.GetAllocatedBytes() + tree.GetAllocatedBytes()) / n;
    }
    return best;
}

double CheckFolderMs(uint32_t files, int runs)
{
    KNtfsFileNode table;
    table.AddNamedNode("(NTFS)")->u32Id = 0;
    tagNtfsFileNode* lost = table.AddNamedNode("Lost Files");
    for (tagNtfsFileNode* r : {table.GetNode(0), lost}) {
        r->u16FieldMask = 0x85;
        r->u16Attributes = 0x10;
    }
    lost->u32Id = 1;
    tagNtfsFileNode* big = table.AddNamedNode("big");
    big->u16FieldMask = 0x9F;
    big->u16Attributes = 0x10;
    big->u32Id = 16;
    for (uint32_t i = 0; i < files; ++i) {
        tagNtfsFileNode* r = table.AddNamedNode("file");
        r->u16FieldMask = 0x9F;
        r->u32Id = 17 + i;
        r->u32ParentId = 16;
        r->u64Size = 1000;
    }
    KNodeTree tree;
    KBuildFileTree<tagNtfsFileNode, KNtfsFileNode>().Build(table, &tree, nullptr);
    tagTreeNode* folder = tree.GetFirstChild(tree.GetRoot());
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        tree.SetCheck(folder, true);
        tree.SetCheck(folder, false);
        tree.SetCheck(folder, true);
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count() / 3);
    }
    uint64_t bytes = 0;
    uint32_t checked = 0;
    tree.GetCheckedStats(bytes, checked);
    if (checked != files) {
        std::fprintf(stderr, "checked %u files of %u\n", checked, files);
        std::exit(2);
    }
    return best;
}

// The image's tree, built runs times from one reading of the volume: the median time of the build and the removal of
// empty folders, and the nodes of the last tree. 2 when the image cannot be read.
int ImageBuild(const std::string& image, int runs)
{
    KBasicVolumeIO volume;
    KFileSystemMgr readers;
    IFileSystem* reader = listingbench::OpenReader(image, volume, readers);
    if (reader == nullptr || reader->LoadFileSystem(-1) != 0)
        return 2;
    std::vector<double> times;
    uint32_t nodes = 0;
    for (int run = 0; run < runs; ++run) {
        KNodeTree tree;
        auto start = Clock::now();
        if (reader->BuildFileTree(&tree) != 0)
            return 2;
        tree.RemoveEmptyFolders(nullptr);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        nodes = tree.GetNodeCount();
    }
    std::sort(times.begin(), times.end());
    std::printf("build the tree of %s\t%.2f ms (median of %d), %u nodes\n", image.c_str(), times[times.size() / 2],
                runs, nodes);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    if (argc > 2)
        return ImageBuild(argv[2], runs);
    size_t bytesPerEntry = 0;
    double small = BuildMs(100000, runs, nullptr);
    double large = BuildMs(1000000, runs, &bytesPerEntry);
    double ratio = large / small;
    double check = CheckFolderMs(100000, runs);
    std::printf("build 100000 records\t%.1f ms\n", small);
    std::printf("build 1000000 records\t%.1f ms\n", large);
    std::printf("ratio\t%.2f\t(limit 12)\n", ratio);
    std::printf("check a folder of 100000 files\t%.2f ms\n", check);
    std::printf("memory per entry (record, name, tree node)\t%zu bytes\n", bytesPerEntry);
    return ratio <= 12.0 && check < 1000.0 ? 0 : 1;
}
