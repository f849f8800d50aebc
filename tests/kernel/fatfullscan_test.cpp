// The FAT reader's full scan and candidate listing: volumes found on whole-disk images whose partition table and
// boot sectors are gone, listed against The Sleuth Kit's listing of the original volume; the boot-sector, "." start
// and directory-sector tests on sectors made here; the listing's passes over hits made here; the saved state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "cancelafter.h"
#include "fakevolumeio.h"
#include "fatlisting.h"
#include "kernel/kfatfilesystem.h"
#include "kernel/knodetree.h"
#include "kernel/kscanpass.h"
#include "memstorage.h"
#include "testpaths.h"

using testsupport::FakeVolumeIO;
using testsupport::Listed;

namespace {

constexpr uint32_t kSector = 512;

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::string s = testsupport::ReadWholeFile(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}

std::vector<tagFatFsInfo> Candidates(KFatFileSystem& reader)
{
    return reader.GetFsInfoArray();
}

// The candidate that the candidate page shows first: the highest score (the first of equals).
size_t BestByScore(const std::vector<tagFatFsInfo>& candidates)
{
    size_t best = 0;
    for (size_t i = 1; i < candidates.size(); ++i)
        if (candidates[i].Common.u32Score > candidates[best].Common.u32Score)
            best = i;
    return best;
}

// Lists candidate i into a tree, the folders left empty removed as the found-files page does.
struct CandidateTree {
    uint32_t loaded = ~0u;
    KNodeTree tree;
    std::vector<Listed> rows;   // below the root
    std::vector<Listed> lost;   // below "Lost Files"
};

std::unique_ptr<CandidateTree> ListCandidate(KFatFileSystem& reader, int32_t index)
{
    auto out = std::make_unique<CandidateTree>();
    out->loaded = reader.LoadFileSystem(index);
    if (out->loaded == 0 && reader.BuildFileTree(&out->tree) == 0) {
        out->tree.RemoveEmptyFolders(nullptr);
        out->rows = testsupport::TreeListing(out->tree, &out->lost);
    }
    return out;
}

// Rows with the made-up folder at their start taken away ("lost files/$root00001/a/b" -> "a/b"); the made-up
// folders themselves go.
std::vector<Listed> WithoutMadeUpFolders(const std::vector<Listed>& rows)
{
    static const std::regex kPrefix("^lost files/\\$root[0-9]{5}(/|$)");
    std::vector<Listed> out;
    for (Listed e : rows) {
        std::smatch m;
        if (std::regex_search(e.path, m, kPrefix)) {
            if (m.length(0) == static_cast<long>(e.path.size()))
                continue;
            e.path = e.path.substr(static_cast<size_t>(m.length(0)));
        }
        out.push_back(e);
    }
    return out;
}

// ---- found on a disk

struct DiskCase {
    const char* image;
    int32_t code;          // the code the candidate must carry
    bool primaryWiped;     // the boot sector at the volume's start is zeroed
    bool backupWiped;      // FAT32: the backup 6 sectors later as well
    uint64_t dataStart;    // of the volume (from its start), for candidates inferred from "." starts
    uint32_t clusterSectors;
};

class FatFoundOnDisk : public ::testing::TestWithParam<DiskCase> {};

// The volume at sector 2048 of a disk without partition table, between sectors of zeros.
TEST_P(FatFoundOnDisk, RanksFirstWithItsPlaceAndListsWhatTheSleuthKitLists)
{
    const DiskCase& c = GetParam();
    constexpr uint64_t kStart = 2048;
    const std::string image = testsupport::TestData(c.image);
    std::vector<uint8_t> volumeBytes = FileBytes(image);
    ASSERT_FALSE(volumeBytes.empty()) << image;
    const uint64_t volumeSectors = volumeBytes.size() / kSector;
    std::vector<uint8_t> disk((kStart + 1000) * kSector + volumeBytes.size(), 0);
    std::copy(volumeBytes.begin(), volumeBytes.end(), disk.begin() + kStart * kSector);
    if (c.primaryWiped)
        std::fill_n(disk.begin() + kStart * kSector, kSector, 0);
    if (c.backupWiped)
        std::fill_n(disk.begin() + (kStart + 6) * kSector, kSector, 0);

    FakeVolumeIO volume(disk);
    KFatFileSystem reader;
    KScanPass pass;
    IFileSystem* readers[] = {&reader};
    ASSERT_EQ(pass.Run(&volume, readers), 0u);
    const bool inferred = c.backupWiped;
    EXPECT_EQ(pass.GetCounters().u32FatBootSectors, inferred ? 0u : c.code == kFsFat32 && !c.primaryWiped ? 2u : 1u);
    EXPECT_GT(pass.GetCounters().u32FatDirectoryStarts, 5u);

    std::vector<tagFatFsInfo> found = Candidates(reader);
    ASSERT_FALSE(found.empty());
    const size_t best = BestByScore(found);
    EXPECT_EQ(best, 0u) << "the order by folders and files agrees with the score";
    const tagFatFsInfo& top = found[best];
    EXPECT_EQ(top.Common.nFsCode, c.code);
    EXPECT_EQ(top.Common.u16SectorsPerCluster, c.clusterSectors);
    if (!inferred) {
        EXPECT_EQ(top.Common.u64FirstSector, kStart);
        EXPECT_EQ(top.Common.u64SectorCount, volumeSectors);
        EXPECT_STREQ(top.Common.szLabel, "TREE");
        EXPECT_GE(top.Common.u32Score, 1000u);
    } else {
        // Known only from its "." starts: it begins at cluster 2 and reaches as far as its entries' clusters do.
        EXPECT_EQ(top.Common.u64FirstSector, kStart + c.dataStart);
        EXPECT_EQ(top.u64DataStart, kStart + c.dataStart);
        EXPECT_EQ(top.u64RootDirSector, tagFatFsInfo::kNone);
        EXPECT_GT(top.Common.u64SectorCount, 0u);
        EXPECT_LE(top.Common.u64FirstSector + top.Common.u64SectorCount, disk.size() / kSector);
        EXPECT_LT(top.Common.u32Score, 1000u);
    }
    EXPECT_GE(top.Common.u32FoldersMatched, 6u);

    auto listed = ListCandidate(reader, static_cast<int32_t>(best));
    ASSERT_EQ(listed->loaded, 0u);
    std::vector<Listed> theirs = testsupport::AsTreeShowsIt(testsupport::FlsListing(image));
    ASSERT_FALSE(theirs.empty());
    if (!inferred) {
        // The boot sector places the root directory: the same tree.
        EXPECT_EQ(testsupport::Keys(listed->rows), testsupport::Keys(theirs));
        EXPECT_EQ(testsupport::Keys(WithoutMadeUpFolders(listed->lost)), std::vector<std::string>());
    } else {
        // A FAT32 root is a cluster chain that only a boot sector locates: its clusters become made-up folders
        // under "Lost Files", holding the same tree.
        EXPECT_EQ(testsupport::Keys(listed->rows), std::vector<std::string>());
        EXPECT_EQ(testsupport::Keys(WithoutMadeUpFolders(listed->lost)), testsupport::Keys(theirs));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Images, FatFoundOnDisk,
    ::testing::Values(DiskCase{"fat12-tree.img", kFsFat12, false, false, 45, 2},
                      DiskCase{"fat16-tree.img", kFsFat16, false, false, 100, 4},
                      DiskCase{"fat32-tree.img", kFsFat32, false, false, 1292, 1},
                      DiskCase{"fat32-tree.img", kFsFat32, true, false, 1292, 1},
                      DiskCase{"fat32-tree.img", kFsFat32, true, true, 1292, 1}),
    [](const ::testing::TestParamInfo<DiskCase>& param) {
        std::string name = param.param.image;
        name = name.substr(0, name.find('-'));
        if (param.param.backupWiped)
            return name + "BootSectorsWiped";
        if (param.param.primaryWiped)
            return name + "PrimaryBootSectorWiped";
        return name + "PartitionTableWiped";
    });

}  // namespace
