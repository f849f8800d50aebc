// The full scan of disk images whose truth is known by construction (tests/fixtures/fullscan-images.sh: an NTFS
// volume at sector 63 and a FAT32 volume at 34,816, with the partition table, the boot sectors and the $MFT's
// record wiped step by step): through the harness, the NTFS candidate is found with its first sector and size, no
// candidate but a FAT one ranks above it, and listing it gives what fls lists on the original volume; in process,
// the records and index blocks that cross the scan's chunks are keyed, and the scan's candidates survive the
// reader's saved state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fakevolumeio.h"
#include "fullscanrows.h"
#include "kernel/fs/ntfs/kntfsfilesystem.h"
#include "kernel/fs/kscanpass.h"
#include "kernel/base/lebytes.h"
#include "memstorage.h"
#include "testpaths.h"
#include "tsklisting.h"

using namespace testsupport;

namespace {

constexpr uint64_t kNtfsStart = 63;
constexpr uint64_t kDiskSectors = 122880;
constexpr uint32_t kChunk = 512;

using Row = FullScanRow;

bool IsFatCode(int32_t code)
{
    return code == 1 || code == 6 || code == 11;
}

}  // namespace

TEST(NtfsFullScanImages, TheNtfsCandidateIsFoundAndListsWhatFlsLists)
{
    const std::string volume = CommittedFixture("ntfs/fullscan-ntfs.img.xz");
    ASSERT_FALSE(volume.empty());
    // The size the NTFS boot sector gives.
    const std::string boot = ReadWholeFile(volume).substr(0, 512);
    ASSERT_EQ(boot.size(), 512u);
    const uint64_t bootSectors = GetLE64(reinterpret_cast<const uint8_t*>(boot.data()) + 40);
    ASSERT_EQ(bootSectors, 32767u);

    struct Case {
        const char* image;
        uint64_t bootSectorsFound;
        bool fromBootSector;
        uint64_t count;   // 0: sized from its files, within the volume
    };
    const Case cases[] = {
        {"fullscan-a-no-table.img", 2, true, bootSectors},
        {"fullscan-b-no-ntfs-boot.img", 1, false, 0},
        {"fullscan-c-no-boots.img", 1, false, 0},
        // Neither boot sector nor $MFT record: rebuilt from the records, to the end of the disk.
        {"fullscan-d-no-mft.img", 0, false, kDiskSectors - kNtfsStart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        std::vector<Row> rows;
        std::map<std::string, uint64_t> counters;
        FullScan(TestData(c.image), rows, counters);
        EXPECT_EQ(counters["ntfs_boot"], c.bootSectorsFound);
        EXPECT_GT(counters["ntfs_records"], 600u);
        EXPECT_EQ(counters["read_error_sectors"], 0u);
        size_t n = 0;
        while (n < rows.size() && rows[n].code != 7) {
            EXPECT_TRUE(IsFatCode(rows[n].code)) << "rank " << rows[n].rank << " code " << rows[n].code;
            ++n;
        }
        ASSERT_LT(n, rows.size()) << "no NTFS candidate";
        EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const Row& r) { return r.code == 7; }), 1)
            << "the copy of the $MFT's record in its mirror is no candidate of its own";
        const Row& ntfs = rows[n];
        EXPECT_EQ(ntfs.rank, n + 1);
        EXPECT_EQ(ntfs.first, kNtfsStart);
        EXPECT_EQ(ntfs.spc, 8u);
        if (c.count != 0) {
            EXPECT_EQ(ntfs.count, c.count);
        } else {
            // The highest cluster that a credited record's data reaches, in sectors, inside the volume.
            EXPECT_GT(ntfs.count, 0u);
            EXPECT_LE(ntfs.count, bootSectors);
            EXPECT_EQ(ntfs.count % 8, 0u);
        }
        EXPECT_EQ(ntfs.label, c.count == kDiskSectors - kNtfsStart ? "" : "SCANNTFS");
        EXPECT_GT(ntfs.files, 500u);
        EXPECT_GE(ntfs.folders, 10u);
        EXPECT_EQ(ntfs.score, (c.fromBootSector ? 1000 : c.count == 0 ? 500 : 0) +
                                  static_cast<int32_t>(ntfs.files + 10 * ntfs.folders));

        TskVolume v{c.image, "--image '" + TestData(c.image) + "'", "", volume, "lsfound", std::to_string(n + 1)};
        std::map<uint32_t, TskEntry> ours = HarnessEntries(v);
        EXPECT_GT(ours.size(), 500u);
        CompareListings(v, ours);
    }
}

TEST(NtfsFullScanImages, RecordsAndBlocksAcrossChunksAreKeyedAndTheCandidatesSurviveTheSavedState)
{
    const std::string image = TestData("fullscan-c-no-boots.img");
    std::unique_ptr<FakeVolumeIO> io = FakeVolumeIO::FromFile(image);
    ASSERT_NE(io, nullptr);
    // Where FILE records and INDX blocks begin one or more sectors before a chunk's end, as the bytes show.
    std::set<uint64_t> crossingRecords;
    std::set<uint64_t> crossingBlocks;
    const std::vector<uint8_t>& bytes = io->Bytes();
    for (uint64_t s = 0; s < bytes.size() / 512; ++s) {
        const uint8_t* p = bytes.data() + s * 512;
        if (std::memcmp(p, "FILE", 4) == 0 && s % kChunk + 2 > kChunk)
            crossingRecords.insert(s);
        if (std::memcmp(p, "INDX", 4) == 0 && s % kChunk + 8 > kChunk)
            crossingBlocks.insert(s);
    }
    ASSERT_FALSE(crossingRecords.empty());
    ASSERT_FALSE(crossingBlocks.empty());

    KNtfsFileSystem fs;
    IFileSystem* readers[] = {&fs};
    KScanPass pass;
    ASSERT_EQ(pass.Begin(io.get(), readers), 0u);
    ASSERT_EQ(pass.Scan(), 0u);
    std::set<uint64_t> records;
    for (const tagNtfsFileRecord& k : fs.Scan().GetScanFileKeys())
        records.insert(k.u64Sector);
    std::set<uint64_t> blocks;
    for (size_t i = 0; i < fs.Scan().GetScanIndexKeys().size(); ++i)
        blocks.insert(fs.Scan().GetScanIndexKeys().Sector(i));
    for (uint64_t s : crossingRecords)
        EXPECT_EQ(records.count(s), 1u) << "the FILE record at sector " << s;
    for (uint64_t s : crossingBlocks)
        EXPECT_EQ(blocks.count(s), 1u) << "the INDX block at sector " << s;
    pass.End();

    std::vector<tagNtfsFsInfo>& found = fs.GetCandidates();
    ASSERT_FALSE(found.empty());
    ASSERT_EQ(found[0].u64FirstSector, kNtfsStart);
    ASSERT_EQ(fs.LoadFileSystem(0), 0u);
    const int32_t listed = fs.GetNodeTable().GetCount();
    EXPECT_GT(listed, 500);

    MemoryStorage saved;
    EXPECT_EQ(fs.Save(&saved), 1u);
    KNtfsFileSystem restored;
    MemoryStorage in(saved.Bytes());
    EXPECT_EQ(restored.Load(&in), 1u);
    restored.SetVolume(io.get());
    ASSERT_EQ(restored.GetCandidates().size(), found.size());
    for (size_t i = 0; i < found.size(); ++i) {
        const tagNtfsFsInfo& a = found[i];
        const tagNtfsFsInfo& b = restored.GetCandidates()[i];
        EXPECT_EQ(b.u64FirstSector, a.u64FirstSector) << i;
        EXPECT_EQ(b.u64SectorCount, a.u64SectorCount) << i;
        EXPECT_EQ(b.u32Score, a.u32Score) << i;
        EXPECT_EQ(b.u64MftSector, a.u64MftSector) << i;
        EXPECT_EQ(b.u64HighestCluster, a.u64HighestCluster) << i;
        EXPECT_TRUE(b.Runs.IsEqual(a.Runs)) << i;
        EXPECT_STREQ(b.szLabel, a.szLabel) << i;
    }
    EXPECT_EQ(restored.GetNodeTable().GetCount(), listed);
    ASSERT_EQ(restored.LoadFileSystem(0), 0u);
    EXPECT_EQ(restored.GetNodeTable().GetCount(), listed);
}
