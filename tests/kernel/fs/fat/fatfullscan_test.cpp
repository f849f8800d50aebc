// The FAT reader's full scan and candidate listing: volumes found on whole-disk images whose partition table and
// boot sectors are gone, listed against The Sleuth Kit's listing of the original volume; the boot-sector, "." start
// and directory-sector tests on sectors made here; the listing's passes over hits made here; the saved state.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cancelafter.h"
#include "fakevolumeio.h"
#include "fatlisting.h"
#include "fullscanrows.h"
#include "kernel/fs/fat/kfatfilesystem.h"
#include "kernel/fs/knodetree.h"
#include "kernel/fs/kscanpass.h"
#include "memstorage.h"
#include "testpaths.h"

using testsupport::FakeVolumeIO;
using testsupport::Listed;

namespace {

constexpr uint32_t kSector = 512;

void PutLe(uint8_t* bytes, uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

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

std::unique_ptr<CandidateTree> ListCandidate(KFatFileSystem& reader, int32_t index,
                                             IProgress_Client* listingClient = nullptr)
{
    auto out = std::make_unique<CandidateTree>();
    reader.SetClient(listingClient);
    out->loaded = reader.LoadFileSystem(index);
    reader.SetClient(nullptr);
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

// ---- sectors made here

// A short entry with real stamps (2010-01-01 12:00).
using Entry = std::array<uint8_t, 32>;

Entry ShortEntry(const char* name11, uint8_t attributes, uint32_t cluster, uint32_t size)
{
    Entry e{};
    std::memcpy(e.data(), name11, 11);
    e[11] = attributes;
    PutLe(e.data() + 14, 0x6000, 2);
    PutLe(e.data() + 16, 0x3C21, 2);
    PutLe(e.data() + 20, cluster >> 16, 2);
    PutLe(e.data() + 22, 0x6000, 2);
    PutLe(e.data() + 24, 0x3C21, 2);
    PutLe(e.data() + 26, cluster & 0xFFFF, 2);
    PutLe(e.data() + 28, size, 4);
    return e;
}

Entry File(const char* name11, uint32_t cluster, uint32_t size)
{
    return ShortEntry(name11, 0x20, cluster, size);
}

Entry Folder(const char* name11, uint32_t cluster)
{
    return ShortEntry(name11, 0x10, cluster, 0);
}

// A sector of these entries, then zeros.
std::vector<uint8_t> DirSector(const std::vector<Entry>& entries)
{
    std::vector<uint8_t> sector(kSector, 0);
    for (size_t i = 0; i < entries.size(); ++i)
        std::copy(entries[i].begin(), entries[i].end(), sector.begin() + static_cast<long>(i * 32));
    return sector;
}

// The first sector of folder cluster: its "." and ".." entries (parent 0: the root), then these entries.
std::vector<uint8_t> DotSector(uint32_t cluster, uint32_t parent, std::vector<Entry> entries = {})
{
    entries.insert(entries.begin(), {Folder(".          ", cluster), Folder("..         ", parent)});
    return DirSector(entries);
}

struct BootFields {
    int32_t code = kFsFat16;
    uint32_t clusterSectors = 4;
    uint32_t bytesPerSector = 512;
    uint32_t reserved = 4;
    uint32_t fats = 2;
    uint32_t rootEntries = 512;
    uint32_t total16 = 0;
    uint32_t total32 = 20000;
    uint32_t fat16 = 20;
    uint32_t fat32 = 0;
    uint32_t rootCluster = 2;
};

std::vector<uint8_t> BootSector(const BootFields& f)
{
    std::vector<uint8_t> b(kSector, 0);
    b[0] = 0xEB, b[1] = 0x3C, b[2] = 0x90;
    std::memcpy(&b[3], "MSWIN4.1", 8);
    PutLe(&b[11], f.bytesPerSector, 2);
    b[13] = static_cast<uint8_t>(f.clusterSectors);
    PutLe(&b[14], f.reserved, 2);
    b[16] = static_cast<uint8_t>(f.fats);
    PutLe(&b[17], f.rootEntries, 2);
    PutLe(&b[19], f.total16, 2);
    b[21] = 0xF8;
    PutLe(&b[22], f.fat16, 2);
    PutLe(&b[32], f.total32, 4);
    if (f.code == kFsFat32) {
        PutLe(&b[36], f.fat32, 4);
        PutLe(&b[44], f.rootCluster, 4);
        std::memcpy(&b[82], "FAT32   ", 8);
    } else {
        std::memcpy(&b[54], f.code == kFsFat12 ? "FAT12   " : "FAT16   ", 8);
    }
    b[510] = 0x55, b[511] = 0xAA;
    return b;
}

// A candidate as a boot sector gives it: 4 reserved sectors, then two FAT copies.
tagFatFsInfo Candidate(int32_t code, uint32_t clusterSectors, uint64_t first, uint64_t count, uint32_t fatSectors,
                       uint64_t rootDir, uint32_t rootDirSectors, uint64_t dataStart)
{
    tagFatFsInfo c;
    c.Common.nFsCode = code;
    c.Common.u16SectorsPerCluster = static_cast<uint16_t>(clusterSectors);
    c.Common.u64FirstSector = first;
    c.Common.u64SectorCount = count;
    c.u32FatSectors = fatSectors;
    c.u64FirstFatSector = first + 4;
    c.u64SecondFatSector = first + 4 + fatSectors;
    c.u64RootDirSector = rootDir;
    c.u32RootDirSectors = rootDirSectors;
    c.u64DataStart = dataStart;
    return c;
}

// A volume of many sectors of which only those put hold anything (the rest read as zeros), up to 2^40 sectors.
class SparseVolume : public FakeVolumeIO {
public:
    explicit SparseVolume(uint64_t sectors) : FakeVolumeIO({}) { SetTotalSectors(sectors); }
    void Put(uint64_t sector, const std::vector<uint8_t>& bytes) { PutSectors(sector, bytes.data(), bytes.size()); }
};

// A reader in the middle of a scan of the volume: sectors are handed to ScanFS one by one, as the pass would.
struct Scan {
    KFatFileSystem reader;
    tagScanCounters counters;

    explicit Scan(IVolumeIO& volume)
    {
        reader.SetVolume(&volume);
        EXPECT_EQ(reader.Begin_ScanFS(), 0u);
    }
    void Sector(uint64_t position, const std::vector<uint8_t>& bytes)
    {
        EXPECT_EQ(reader.ScanFS(&counters, position, bytes.data(), static_cast<uint32_t>(bytes.size() / kSector)),
                  0u);
    }
    std::vector<tagFatFsInfo>& Found() { return reader.GetFsInfoArray(); }
};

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

// ---- boot sectors

struct BootCase {
    const char* what;
    BootFields fields;
    bool accepted;
};

TEST(FatFullScan, BootSectorFieldsDecideTheCandidate)
{
    auto fat16 = [](auto change) {
        BootFields f;
        change(f);
        return f;
    };
    auto fat12 = [](auto change) {
        BootFields f;
        f.code = kFsFat12;
        f.fat16 = 8;
        change(f);
        return f;
    };
    auto fat32 = [](auto change) {
        BootFields f;
        f.code = kFsFat32;
        f.clusterSectors = 8;
        f.reserved = 32;
        f.total32 = 600000;
        f.fat16 = 0;
        f.fat32 = 600;
        f.rootCluster = 2;
        change(f);
        return f;
    };
    const BootCase cases[] = {
        {"FAT16, 128 sectors per cluster", fat16([](BootFields& f) { f.clusterSectors = 128; }), true},
        {"FAT12 text, 128 sectors per cluster", fat12([](BootFields& f) { f.clusterSectors = 128; }), false},
        {"FAT12, 64 sectors per cluster", fat12([](BootFields& f) { f.clusterSectors = 64; }), true},
        {"FAT16, 3 sectors per cluster", fat16([](BootFields& f) { f.clusterSectors = 3; }), false},
        {"FAT12, 262,144 sectors", fat12([](BootFields& f) { f.total32 = 0x40000; }), true},
        {"FAT12, 262,145 sectors", fat12([](BootFields& f) { f.total32 = 0x40001; }), false},
        {"FAT16, 0x800000 sectors", fat16([](BootFields& f) { f.total32 = 0x800000; }), true},
        {"FAT16, 0x800001 sectors", fat16([](BootFields& f) { f.total32 = 0x800001; }), false},
        {"FAT16, 16-bit total", fat16([](BootFields& f) { f.total16 = 30000, f.total32 = 0; }), true},
        {"FAT16, no total", fat16([](BootFields& f) { f.total32 = 0; }), false},
        {"FAT16, 1024 bytes per sector", fat16([](BootFields& f) { f.bytesPerSector = 1024; }), false},
        {"FAT16, one FAT", fat16([](BootFields& f) { f.fats = 1; }), true},
        {"FAT16, three FATs", fat16([](BootFields& f) { f.fats = 3; }), false},
        {"FAT16, no root entries", fat16([](BootFields& f) { f.rootEntries = 0; }), false},
        {"FAT16, 2048 root entries", fat16([](BootFields& f) { f.rootEntries = 2048; }), true},
        {"FAT16, 2049 root entries", fat16([](BootFields& f) { f.rootEntries = 2049; }), false},
        {"FAT16, no FAT sectors", fat16([](BootFields& f) { f.fat16 = 0; }), false},
        {"FAT32, FAT size in 32 bits", fat32([](BootFields&) {}), true},
        {"FAT32, both FAT sizes, equal", fat32([](BootFields& f) { f.fat16 = 600; }), true},
        {"FAT32, both FAT sizes, different", fat32([](BootFields& f) { f.fat16 = 500; }), false},
        {"FAT32, 16-bit FAT size only", fat32([](BootFields& f) { f.fat16 = 600, f.fat32 = 0; }), true},
        {"FAT32, root cluster 1", fat32([](BootFields& f) { f.rootCluster = 1; }), false},
        {"FAT32, root cluster past the clusters", fat32([](BootFields& f) { f.rootCluster = 75000; }), false},
        {"FAT32, longer than the volume", fat32([](BootFields& f) { f.total32 = 9999901; }), false},
    };
    SparseVolume volume(10000000);
    KFatFileSystem reader;
    reader.SetVolume(&volume);
    for (const BootCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> boot = BootSector(c.fields);
        tagFatFsInfo found;
        ASSERT_EQ(reader.ParseCandidateBootSector(c.fields.code, 100, boot.data(), found), c.accepted);
        // Only the parser of the type text's file system takes a sector.
        for (int32_t other : {kFsFat12, kFsFat16, kFsFat32}) {
            if (other != c.fields.code) {
                EXPECT_FALSE(reader.ParseCandidateBootSector(other, 100, boot.data(), found));
            }
        }
    }

    // The fields of accepted ones, counted from the boot sector's own position.
    tagFatFsInfo c;
    ASSERT_TRUE(reader.ParseCandidateBootSector(kFsFat16, 100, BootSector(BootFields{}).data(), c));
    EXPECT_EQ(c.Common.u16RecordSize, 212);
    EXPECT_EQ(c.Common.u64FirstSector, 100u);
    EXPECT_EQ(c.Common.u64SectorCount, 20000u);
    EXPECT_EQ(c.u64FirstFatSector, 104u);
    EXPECT_EQ(c.u64SecondFatSector, 124u);
    EXPECT_EQ(c.u64RootDirSector, 144u);
    EXPECT_EQ(c.u32RootDirSectors, 32u);
    EXPECT_EQ(c.u64DataStart, 176u);
    ASSERT_TRUE(reader.ParseCandidateBootSector(kFsFat16, 100, BootSector(fat16([](BootFields& f) {
                                                                   f.fats = 1;
                                                                   f.rootEntries = 17;
                                                               })).data(),
                                                c));
    EXPECT_EQ(c.u64SecondFatSector, tagFatFsInfo::kNone);
    EXPECT_EQ(c.u32RootDirSectors, 2u);
    EXPECT_EQ(c.u64DataStart, 100u + 4 + 20 + 2);
    ASSERT_TRUE(reader.ParseCandidateBootSector(kFsFat32, 100, BootSector(fat32([](BootFields& f) {
                                                                   f.rootCluster = 5;
                                                               })).data(),
                                                c));
    EXPECT_EQ(c.u64DataStart, 100u + 32 + 1200);
    EXPECT_EQ(c.u64RootDirSector, 100u + 32 + 1200 + 3 * 8);
    EXPECT_EQ(c.u32RootDirSectors, 8u);

    // The label comes from the root directory.
    volume.Put(144, DirSector({ShortEntry("MY LABEL   ", 0x08, 0, 0), File("A       TXT", 5, 10)}));
    ASSERT_TRUE(reader.ParseCandidateBootSector(kFsFat16, 100, BootSector(BootFields{}).data(), c));
    EXPECT_STREQ(c.Common.szLabel, "MY LABEL");
}

// A FAT32 boot sector read where it lies and, as a backup, 6 sectors before: a backup of a primary already found
// offers nothing; the two readings of a lone sector (the primary gone) leave only the one the folders support.
TEST(FatFullScan, BackupBootSectorsGiveNoCandidatesOfTheirOwn)
{
    const std::string image = testsupport::TestData("fat32-tree.img");
    const std::vector<uint8_t> volumeBytes = FileBytes(image);
    ASSERT_FALSE(volumeBytes.empty());
    struct {
        const char* what;
        uint64_t start;
        bool primaryGone;
        uint32_t bootSectors;
        size_t beforeEnd;  // candidates before the end of the scan
    } cases[] = {
        // The backup at 6 finds the volume at 0 known.
        {"at sector 0", 0, false, 2, 1},
        // The primary at 2048 is also read as a backup of one at 2042, which nothing supports.
        {"at sector 2048", 2048, false, 2, 2},
        // The backup at 6 alone: read at 6 and at 0.
        {"primary gone", 0, true, 1, 2},
        {"primary gone, at sector 2048", 2048, true, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes(c.start * kSector, 0);
        bytes.insert(bytes.end(), volumeBytes.begin(), volumeBytes.end());
        bytes.resize(bytes.size() + 100 * kSector, 0);
        if (c.primaryGone)
            std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(c.start * kSector), kSector, 0);
        auto volume = std::make_unique<FakeVolumeIO>(bytes);
        KFatFileSystem reader;
        KScanPass pass;
        IFileSystem* readers[] = {&reader};
        ASSERT_EQ(pass.Begin(volume.get(), readers), 0u);
        ASSERT_EQ(pass.Scan(), 0u);
        EXPECT_EQ(pass.GetCounters().u32FatBootSectors, c.bootSectors);
        EXPECT_EQ(reader.GetFsInfoArray().size(), c.beforeEnd);
        pass.End();
        ASSERT_EQ(reader.GetFsInfoArray().size(), 1u);
        const tagFatFsInfo& found = reader.GetFsInfoArray()[0];
        EXPECT_EQ(found.Common.u64FirstSector, c.start);
        EXPECT_EQ(found.u64DataStart, c.start + 1292);
        auto listed = ListCandidate(reader, 0);
        ASSERT_EQ(listed->loaded, 0u);
        EXPECT_EQ(testsupport::Keys(listed->rows),
                  testsupport::Keys(testsupport::AsTreeShowsIt(testsupport::FlsListing(image))));
    }
}

// ---- directory sectors and "." starts

TEST(FatFullScan, EntryDatesAndDirectorySectors)
{
    auto with = [](Entry e, size_t at, uint16_t value) {
        PutLe(e.data() + at, value, 2);
        return e;
    };
    const Entry file = File("A       TXT", 5, 10);
    Entry lfn{};
    lfn[0] = 0x41, lfn[1] = 'a', lfn[11] = 0x0F;
    Entry reserved = file;
    reserved[11] = 0x60;
    const struct {
        const char* what;
        Entry entry;
        bool valid;
    } dates[] = {
        {"long-name entry", lfn, true},
        {"file", file, true},
        {"attribute bit 0x40", reserved, false},
        {"modification month 0", with(file, 24, 0x3C01), false},
        {"modification month 13", with(file, 24, (30 << 9) | (13 << 5) | 1), false},
        {"modification day 0", with(file, 24, 0x3C20), false},
        {"modification hour 24", with(file, 22, 24 << 11), false},
        {"modification minute 60", with(file, 22, 60 << 5), false},
        {"no creation date, any time", with(with(file, 16, 0), 14, 0xFFFF), true},
        {"no creation time, any date", with(with(file, 14, 0), 16, 0xFFFF), true},
        {"creation month 0", with(file, 16, 0x3C01), false},
    };
    for (const auto& d : dates)
        EXPECT_EQ(KFatFileSystem::IsValidEntryDate(d.entry.data()), d.valid) << d.what;

    SparseVolume volume(100000);
    KFatFileSystem reader;
    reader.SetVolume(&volume);
    const Entry bad = File("A*      TXT", 5, 10);
    const Entry folder = Folder("DIR        ", 7);
    const struct {
        const char* what;
        std::vector<Entry> entries;
        bool directory;
    } sectors[] = {
        {"one file of 10 bytes", {file}, true},
        {"one file of 0x40000000 bytes", {File("A       TXT", 5, 0x40000000)}, false},
        {"one folder alone", {folder}, false},
        {"two entries", {file, folder}, false},
        {"three entries", {file, folder, lfn}, true},
        {"an invalid first entry", {bad, file, file, file, file, file, file}, false},
        {"four valid of nine", {file, bad, file, bad, file, bad, file, bad, bad}, true},
        {"four valid of ten", {file, bad, file, bad, file, bad, file, bad, bad, bad}, false},
        {"nothing", {}, false},
    };
    for (const auto& c : sectors)
        EXPECT_EQ(reader.LooksLikeDirSector(DirSector(c.entries).data()), c.directory) << c.what;
}

TEST(FatFullScan, DotStartsMatchCandidatesByClusterArithmetic)
{
    SparseVolume volume(100000);
    // A FAT16 volume at 100 with 8 sectors per cluster and its data start at 9,616.
    BootFields f;
    f.clusterSectors = 8;
    f.total32 = 50000;
    f.fat16 = 4740;
    Scan scan(volume);
    scan.Sector(100, BootSector(f));
    ASSERT_EQ(scan.Found().size(), 1u);
    ASSERT_EQ(scan.Found()[0].u64DataStart, 9616u);
    EXPECT_EQ(scan.counters.u32FatBootSectors, 1u);

    // Cluster 50 at sector 10,000: 10,000 - 48 x 8 = 9,616. Its entries count for the candidate, and so do those
    // of directory sectors in the rest of its cluster, not beyond.
    scan.Sector(10000, DotSector(50, 0, {File("ONE     TXT", 60, 5000)}));
    scan.Sector(10003, DirSector({File("TWO     TXT", 70, 10), File("THREE   TXT", 71, 10), Folder("SUB        ", 80)}));
    scan.Sector(10008, DirSector({File("FOUR    TXT", 90, 10), File("FIVE    TXT", 91, 10), File("SIX     TXT", 92, 1)}));
    tagFatFsInfo& c = scan.Found()[0];
    EXPECT_EQ(c.Common.u32FoldersMatched, 1u);
    EXPECT_EQ(c.u32RootSubfolders, 1u);
    EXPECT_EQ(c.Common.u32FilesMatched, 3u);
    EXPECT_EQ(c.Common.u32Score, 1000u + 10 + 3);
    EXPECT_EQ(c.u32HighestClusterEnd, 80u);   // the folder's first cluster; ONE.TXT ends at 60 + 2
    EXPECT_EQ(scan.counters.u32FatDirectoryStarts, 1u);
    EXPECT_EQ(scan.counters.u32FatDirectorySectors, 2u);
    EXPECT_EQ(scan.counters.u32FatFileEntries, 3u);

    // Clusters 0 and 1 give no data start: nothing is matched or made, but the hit is kept.
    scan.Sector(20000, DotSector(0, 0));
    scan.Sector(20001, DotSector(1, 0));
    EXPECT_EQ(scan.Found().size(), 1u);
    EXPECT_EQ(c.Common.u32FoldersMatched, 1u);
    const std::vector<tagFatDirHit>& hits = scan.reader.GetDirHits();
    ASSERT_EQ(hits.size(), 5u);
    EXPECT_EQ(hits[0].u64Sector, 10000u);
    EXPECT_EQ(hits[0].u32Cluster, 50u);
    EXPECT_EQ(hits[0].u8IsDotStart, 1);
    EXPECT_EQ(hits[1].u64Sector, 10003u);
    EXPECT_EQ(hits[1].u8IsDotStart, 0);
    EXPECT_EQ(hits[4].u64Sector, 20001u);
    EXPECT_EQ(hits[4].u32Cluster, 1u);
}

TEST(FatFullScan, UnmatchedDotStartsInferCandidatesThatTwoStartsMustConfirm)
{
    SparseVolume volume(1000000);
    Scan scan(volume);
    // Near the start: one FAT32 candidate for each cluster size that keeps cluster 2 inside the volume.
    scan.Sector(5, DotSector(3, 0));
    ASSERT_EQ(scan.Found().size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        const tagFatFsInfo& c = scan.Found()[k];
        EXPECT_EQ(c.Common.nFsCode, kFsFat32);
        EXPECT_EQ(c.Common.u16SectorsPerCluster, 1u << k);
        EXPECT_EQ(c.Common.u64FirstSector, 5u - (1u << k));
        EXPECT_EQ(c.u64DataStart, c.Common.u64FirstSector);
        EXPECT_EQ(c.Common.u64SectorCount, 1000000u - c.Common.u64FirstSector);
        EXPECT_EQ(c.u64RootDirSector, tagFatFsInfo::kNone);
        EXPECT_EQ(c.Common.u32FoldersMatched, 1u);
        EXPECT_EQ(c.Common.u32Score, 0u);
    }

    // Cluster 2 at 1,000 puts the data start at 1,000 for every size. Root folders at clusters 3, 4 and 5 confirm
    // the candidate of one sector per cluster; one of them holds a file up to cluster 200,000.
    scan.Sector(1000, DotSector(2, 0));
    scan.Sector(1001, DotSector(3, 0, {File("BIG     BIN", 100, 199900u * 512)}));
    scan.Sector(1002, DotSector(4, 0));
    scan.Sector(1003, DotSector(5, 3));
    EXPECT_EQ(scan.Found().size(), 3u + 8);
    scan.reader.End_ScanFS();
    // Only the confirmed one stays, as long as its files reach; two subfolders of the root keep it FAT32.
    ASSERT_EQ(scan.Found().size(), 1u);
    const tagFatFsInfo& kept = scan.Found()[0];
    EXPECT_EQ(kept.Common.u64FirstSector, 1000u);
    EXPECT_EQ(kept.Common.u16SectorsPerCluster, 1u);
    EXPECT_EQ(kept.Common.u32FoldersMatched, 4u);
    EXPECT_EQ(kept.Common.u64SectorCount, 200000u);
    EXPECT_EQ(kept.u32RootSubfolders, 2u);
    EXPECT_EQ(kept.Common.nFsCode, kFsFat32);

    // A third subfolder of the root makes it FAT12 at that size, FAT16 when larger.
    for (uint32_t end : {200000u, 300000u}) {
        Scan again(volume);
        again.Sector(1000, DotSector(2, 0));
        again.Sector(1001, DotSector(3, 0, {File("BIG     BIN", 100, (end - 100) * 512)}));
        again.Sector(1002, DotSector(4, 0));
        again.Sector(1003, DotSector(5, 0));
        again.reader.End_ScanFS();
        ASSERT_EQ(again.Found().size(), 1u);
        EXPECT_EQ(again.Found()[0].u32RootSubfolders, 3u);
        EXPECT_EQ(again.Found()[0].Common.nFsCode, end <= 0x40000 ? kFsFat12 : kFsFat16);
    }
}

TEST(FatFullScan, InferredCandidatesAreBounded)
{
    // Unrelated directory starts, each matching nothing found before it: eight candidates each, up to the cap.
    SparseVolume volume(100000000);
    Scan scan(volume);
    const uint32_t starts = KFatFileSystem::kMaxInferredCandidates / 8 + 100;
    for (uint32_t i = 0; i < starts; ++i)
        scan.Sector(10000000 + 10 * uint64_t{i}, DotSector(2 + 3 * i, 7));
    EXPECT_EQ(scan.Found().size(), KFatFileSystem::kMaxInferredCandidates);
    EXPECT_EQ(scan.reader.GetDirHits().size(), starts);
    EXPECT_EQ(scan.counters.u32FatDirectoryStarts, starts);
    // The last ones still match those made before the cap.
    scan.Sector(10000000 + 10 * uint64_t{starts}, DotSector(2 + 10 * starts, 7));
    EXPECT_EQ(scan.Found()[0].Common.u32FoldersMatched, 2u);
    scan.reader.End_ScanFS();
    EXPECT_EQ(scan.Found().size(), 1u);
}

TEST(FatFullScan, BootSectorsPastTheCapAreCountedWithoutReads)
{
    SparseVolume volume(10000000);
    Scan scan(volume);
    BootFields f;
    f.rootEntries = 16;
    const std::vector<uint8_t> boot = BootSector(f);
    const uint32_t cap = KFatFileSystem::kMaxBootCandidates;
    std::vector<uint8_t> chunk;
    for (uint32_t i = 0; i < cap; ++i)
        chunk.insert(chunk.end(), boot.begin(), boot.end());
    scan.Sector(100, chunk);
    ASSERT_EQ(scan.Found().size(), cap);
    const size_t reads = volume.ReadCalls();
    scan.Sector(100 + uint64_t{cap}, std::vector<uint8_t>(boot.begin(), boot.end()));
    EXPECT_EQ(scan.Found().size(), cap);
    EXPECT_EQ(scan.counters.u32FatBootSectors, cap + 1);
    EXPECT_EQ(volume.ReadCalls(), reads);
}

TEST(FatFullScan, BootCandidateThatNothingSupportsIsDropped)
{
    SparseVolume volume(100000);
    Scan scan(volume);
    scan.Sector(100, BootSector(BootFields{}));
    ASSERT_EQ(scan.Found().size(), 1u);
    EXPECT_EQ(scan.reader.End_ScanFS(), 0u);
    EXPECT_TRUE(scan.Found().empty());

    // With one file in its root it stays.
    volume.Put(144, DirSector({File("A       TXT", 5, 10)}));
    Scan again(volume);
    again.Sector(100, BootSector(BootFields{}));
    again.reader.End_ScanFS();
    ASSERT_EQ(again.Found().size(), 1u);
    EXPECT_EQ(again.Found()[0].Common.u32FilesMatched, 1u);
    EXPECT_EQ(again.Found()[0].Common.u32Score, 1001u);
}

TEST(FatFullScan, OrderIsByFoldersThenFiles)
{
    SparseVolume volume(100000);
    Scan scan(volume);
    auto candidate = [&](uint32_t folders, uint32_t files) {
        tagFatFsInfo c = Candidate(kFsFat16, 4, 10, 100, 8, 30, 20, 50);
        c.Common.u32FoldersMatched = folders;
        c.Common.u32FilesMatched = files;
        scan.Found().push_back(c);
    };
    candidate(1, 5);
    candidate(3, 0);
    candidate(1, 9);
    candidate(0, 0);
    candidate(3, 2);
    candidate(1, 9);
    scan.reader.End_ScanFS();
    std::vector<std::pair<uint32_t, uint32_t>> order;
    for (const tagFatFsInfo& c : scan.Found())
        order.emplace_back(c.Common.u32FoldersMatched, c.Common.u32FilesMatched);
    EXPECT_EQ(order, (std::vector<std::pair<uint32_t, uint32_t>>{{3, 2}, {3, 0}, {1, 9}, {1, 9}, {1, 5}}));
}

// ---- the candidate listing over hits made here

// A FAT32 candidate at 1,000 whose data start is 1,100 (two sectors per cluster, root at cluster 2), without a
// usable FAT: each folder is its first cluster.
struct ListingVolume {
    SparseVolume volume{5000};
    KFatFileSystem reader;

    static uint64_t At(uint32_t cluster) { return 1100 + uint64_t{cluster - 2} * 2; }

    ListingVolume()
    {
        reader.SetVolume(&volume);
        reader.GetFsInfoArray().push_back(Candidate(kFsFat32, 2, 1000, 3000, 40, 1100, 2, 1100));
    }
    // The sector at the start of cluster as a hit; a "." start's hit carries the cluster its "." entry names.
    void Put(uint32_t cluster, const std::vector<uint8_t>& bytes, uint32_t dotCluster = 0)
    {
        volume.Put(At(cluster), bytes);
        tagFatDirHit hit;
        hit.u64Sector = At(cluster);
        hit.u8IsDotStart = dotCluster != 0 ? 1 : 0;
        hit.u32Cluster = dotCluster;
        reader.GetDirHits().push_back(hit);
    }
};

TEST(FatFullScan, CandidateListingWalksDotStartsAndMakesUpFoldersForTheRest)
{
    ListingVolume v;
    // The root cluster, a folder whose "." start survived, its file in the second sector of the cluster, a
    // cluster that only the second pass reaches, and a "." start whose cluster field is not where it lies.
    v.Put(2, DirSector({Folder("KEPT       ", 5), File("ROOT    TXT", 20, 100), File("ROOT2   TXT", 21, 100)}));
    v.Put(5, DotSector(5, 0, {File("INSIDE  TXT", 30, 100)}), 5);
    v.volume.Put(ListingVolume::At(5) + 1, DirSector({File("SECOND  TXT", 31, 100)}));
    v.Put(8, DirSector({File("ORPHAN1 TXT", 40, 100), File("ORPHAN2 TXT", 41, 100), File("ORPHAN3 TXT", 42, 9)}));
    v.Put(9, DotSector(12, 0, {File("WRONG   TXT", 50, 100)}), 12);
    v.Put(11, DirSector({File("LAST1   TXT", 60, 100), File("LAST2   TXT", 61, 100), File("LAST3   TXT", 62, 9)}));

    auto listed = ListCandidate(v.reader, 0);
    ASSERT_EQ(listed->loaded, 0u);
    std::vector<std::string> rows = testsupport::Keys(listed->rows);
    EXPECT_EQ(rows, (std::vector<std::string>{"d   kept", "f   kept/inside.txt 100 2010-01-01 12:00:00",
                                              "f   kept/second.txt 100 2010-01-01 12:00:00",
                                              "f   root.txt 100 2010-01-01 12:00:00",
                                              "f   root2.txt 100 2010-01-01 12:00:00"}));
    // The root cluster takes $Root00001 (it stays empty: its entries went to the root), the orphans the next.
    std::vector<std::string> lost = testsupport::Keys(listed->lost);
    EXPECT_EQ(lost, (std::vector<std::string>{"d   lost files/$root00002", "d   lost files/$root00003",
                                              "f   lost files/$root00002/orphan1.txt 100 2010-01-01 12:00:00",
                                              "f   lost files/$root00002/orphan2.txt 100 2010-01-01 12:00:00",
                                              "f   lost files/$root00002/orphan3.txt 9 2010-01-01 12:00:00",
                                              "f   lost files/$root00003/last1.txt 100 2010-01-01 12:00:00",
                                              "f   lost files/$root00003/last2.txt 100 2010-01-01 12:00:00",
                                              "f   lost files/$root00003/last3.txt 9 2010-01-01 12:00:00"}));
    KFatFileNode& table = v.reader.GetNodeTable();
    bool madeUpRoot = false;
    for (int32_t i = 0; i < table.GetCount(); ++i) {
        const tagFatFileNode* r = table.GetNode(static_cast<uint32_t>(i));
        if (std::string(r->pName) == "$Root00001") {
            madeUpRoot = true;
            EXPECT_EQ(r->u32Id, 2u);
            EXPECT_EQ(r->u32ParentId, kLostFilesNodeId);
            EXPECT_EQ(r->u16FieldMask, 0x85);
            EXPECT_EQ(r->u8State, 0x28);
        }
        EXPECT_NE(std::string(r->pName), "WRONG.TXT");
    }
    EXPECT_TRUE(madeUpRoot);

    // A directory cluster that cannot be read: in the first pass it ends that walk only; in the second pass it
    // ends the listing, keeping what was listed.
    v.volume.FailSector(ListingVolume::At(5));
    listed = ListCandidate(v.reader, 0);
    ASSERT_EQ(listed->loaded, 0u);
    EXPECT_EQ(testsupport::Keys(listed->rows).size(), 2u);   // root.txt and root2.txt
    EXPECT_EQ(testsupport::Keys(listed->lost).size(), 8u);
    v.volume.ClearFailingSectors();
    v.volume.FailSector(ListingVolume::At(8));
    listed = ListCandidate(v.reader, 0);
    ASSERT_EQ(listed->loaded, 0u);
    EXPECT_EQ(testsupport::Keys(listed->rows).size(), 5u);
    EXPECT_EQ(testsupport::Keys(listed->lost).size(), 0u);
    v.volume.ClearFailingSectors();

    // A cancel after the first walk keeps what was listed and returns 0.
    testsupport::CancelAfter cancel(0);
    listed = ListCandidate(v.reader, 0, &cancel);
    ASSERT_EQ(listed->loaded, 0u);
    EXPECT_EQ(testsupport::Keys(listed->rows).size(), 2u);
}

TEST(FatFullScan, FolderAtClusterTwoOfAFat16CandidateKeepsItsEntries)
{
    // FAT16 with 64 sectors per cluster: the root lies before the data start, so cluster 2 is a folder like any.
    SparseVolume volume(100000);
    KFatFileSystem reader;
    reader.SetVolume(&volume);
    reader.GetFsInfoArray().push_back(Candidate(kFsFat16, 64, 0, 90000, 8, 20, 32, 52));
    volume.Put(20, DirSector({Folder("SUB        ", 2), File("TOP     TXT", 3, 100)}));
    volume.Put(21, DirSector({File("TOP2    TXT", 4, 100)}));
    volume.Put(52, DotSector(2, 0, {File("INNER   TXT", 5, 100)}));
    reader.GetDirHits() = {{20, 0, 0}, {21, 0, 0}, {52, 2, 1}};
    auto listed = ListCandidate(reader, 0);
    ASSERT_EQ(listed->loaded, 0u);
    EXPECT_EQ(testsupport::Keys(listed->rows),
              (std::vector<std::string>{"d   sub", "f   sub/inner.txt 100 2010-01-01 12:00:00",
                                        "f   top.txt 100 2010-01-01 12:00:00", "f   top2.txt 100 2010-01-01 12:00:00"}));
    EXPECT_TRUE(listed->lost.empty());
}

TEST(FatFullScan, RootClusterSectorsFoundAloneAreEachListed)
{
    // FAT32, 4 sectors per cluster, root at cluster 2: its first sector was not recorded, two later ones were.
    SparseVolume volume(10000);
    KFatFileSystem reader;
    reader.SetVolume(&volume);
    reader.GetFsInfoArray().push_back(Candidate(kFsFat32, 4, 0, 9000, 40, 100, 4, 100));
    volume.Put(101, DirSector({File("ONE     TXT", 20, 10), File("TWO     TXT", 21, 10), File("THREE   TXT", 22, 10)}));
    volume.Put(103, DirSector({File("FOUR    TXT", 23, 10), File("FIVE    TXT", 24, 10), File("SIX     TXT", 25, 10)}));
    reader.GetDirHits() = {{101, 0, 0}, {103, 0, 0}};
    auto listed = ListCandidate(reader, 0);
    ASSERT_EQ(listed->loaded, 0u);
    EXPECT_EQ(listed->rows.size(), 6u);
    EXPECT_TRUE(listed->lost.empty());
}

TEST(FatFullScan, ListingWithoutHitsOrWithoutItsOwn)
{
    ListingVolume v;
    EXPECT_EQ(v.reader.LoadFileSystem(0), 1627u);
    EXPECT_EQ(v.reader.GetNodeTable().GetCount(), 0);
    // Hits that all lie outside the candidate: the root and "Lost Files" only.
    v.reader.GetDirHits() = {{500, 0, 0}, {4500, 0, 0}};
    EXPECT_EQ(v.reader.LoadFileSystem(0), 0u);
    ASSERT_EQ(v.reader.GetNodeTable().GetCount(), 2);
    EXPECT_STREQ(v.reader.GetNodeTable().GetNode(0)->pName, "(FAT32)1.46MB");
    EXPECT_EQ(v.reader.LoadFileSystem(1), 87u);
    // A saved candidate with fields no scan gives is refused.
    const tagFatFsInfo good = v.reader.GetFsInfoArray()[0];
    for (auto damage : {+[](tagFatFsInfo& c) { c.Common.nFsCode = kFsNtfs; },
                        +[](tagFatFsInfo& c) { c.Common.u16SectorsPerCluster = 300; },
                        +[](tagFatFsInfo& c) { c.u32RootDirSectors = 100000; },
                        +[](tagFatFsInfo& c) { c.Common.u64SectorCount = 0; },
                        +[](tagFatFsInfo& c) { c.Common.u64FirstSector = ~0ULL - 5; }}) {
        tagFatFsInfo c = good;
        damage(c);
        v.reader.GetFsInfoArray()[0] = c;
        EXPECT_EQ(v.reader.LoadFileSystem(0), 87u);
    }
}

// ---- the saved state

TEST(FatFullScan, SavedStateKeepsCandidatesAndHitsPastTwoToTheThirtyTwo)
{
    // A FAT16 volume whose data start lies past sector 2^32 of a large disk.
    constexpr uint64_t kBase = (uint64_t{1} << 32) - 40;
    SparseVolume volume(uint64_t{1} << 33);
    BootFields f;
    f.total32 = 100000;
    volume.Put(kBase, BootSector(f));
    volume.Put(kBase + 44, DirSector({Folder("SUB        ", 3), File("TOP     TXT", 9, 100), File("TOP2    TXT", 8, 1)}));
    volume.Put(kBase + 76 + 4, DotSector(3, 0, {File("INNER   TXT", 10, 100), File("INNER2  TXT", 11, 100)}));
    volume.Put(kBase + 76 + 8, DotSector(4, 3));
    Scan scan(volume);
    for (uint64_t s : {kBase, kBase + 44, kBase + 80, kBase + 84}) {
        std::vector<uint8_t> bytes(kSector);
        volume.ReadSectors(s, bytes.data(), 1);
        scan.Sector(s, bytes);
    }
    scan.reader.End_ScanFS();
    ASSERT_EQ(scan.Found().size(), 1u);
    EXPECT_EQ(scan.Found()[0].Common.u64FirstSector, kBase);
    EXPECT_EQ(scan.Found()[0].Common.u32FoldersMatched, 2u);
    const std::vector<tagFatDirHit> hits = scan.reader.GetDirHits();
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[1].u64Sector, kBase + 80);
    auto before = ListCandidate(scan.reader, 0);
    ASSERT_EQ(before->loaded, 0u);
    EXPECT_EQ(before->rows.size(), 5u);   // sub, its two files, top.txt and top2.txt

    testsupport::MemoryStorage storage;
    ASSERT_EQ(scan.reader.Save(&storage), 1u);
    KFatFileSystem restored;
    testsupport::MemoryStorage input(storage.Bytes());
    ASSERT_EQ(restored.Load(&input), 1u);
    restored.SetVolume(&volume);
    ASSERT_EQ(restored.GetDirHits().size(), 3u);
    // A saved hit keeps the low 32 bits of its sector; the listing places it inside its candidate again.
    for (size_t i = 0; i < hits.size(); ++i) {
        EXPECT_EQ(restored.GetDirHits()[i].u64Sector, hits[i].u64Sector & 0xFFFFFFFFu);
        EXPECT_EQ(restored.GetDirHits()[i].u32Cluster, hits[i].u32Cluster);
        EXPECT_EQ(restored.GetDirHits()[i].u8IsDotStart, hits[i].u8IsDotStart);
    }
    auto after = ListCandidate(restored, 0);
    ASSERT_EQ(after->loaded, 0u);
    EXPECT_EQ(testsupport::Keys(after->rows), testsupport::Keys(before->rows));
}

// ---- the disk images of the full scan (tests/fixtures/fullscan-images.sh): NTFS at 63, FAT32 at 34,816

// Each row by its name alone ("f * name size time"): where a listing cannot place folders, what they hold.
std::vector<std::string> NameKeys(const std::vector<Listed>& rows)
{
    std::vector<std::string> keys;
    for (Listed e : rows) {
        e.path = e.path.substr(e.path.rfind('/') + 1);
        keys.push_back(e.Key());
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

TEST(FatFullScanImages, TheFat32VolumeRanksFirstAmongFatCandidatesAndListsWhatFlsLists)
{
    constexpr uint64_t kFatStart = 34816;
    constexpr uint64_t kFatSectors = 81920;
    const std::string disk = testsupport::TestData("fullscan-disk.img");
    std::vector<uint8_t> boot(kSector);
    {
        FILE* f = std::fopen(disk.c_str(), "rb");
        ASSERT_NE(f, nullptr) << disk;
        std::fseek(f, static_cast<long>(kFatStart * kSector), SEEK_SET);
        ASSERT_EQ(std::fread(boot.data(), 1, kSector, f), kSector);
        std::fclose(f);
    }
    // Where cluster 2 lies: after the reserved sectors and the FATs.
    const uint64_t dataStart = kFatStart + (boot[14] | boot[15] << 8) +
                               uint64_t{boot[16]} * (boot[36] | boot[37] << 8 | boot[38] << 16 | boot[39] << 24);
    const std::vector<Listed> theirs = testsupport::AsTreeShowsIt(testsupport::FlsListing(disk, kFatStart));
    ASSERT_GT(theirs.size(), 60u);

    const struct {
        const char* image;
        bool bootSector;
    } cases[] = {
        {"fullscan-a-no-table.img", true},
        {"fullscan-b-no-ntfs-boot.img", true},
        {"fullscan-c-no-boots.img", false},
        {"fullscan-d-no-mft.img", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        const std::string image = testsupport::TestData(c.image);
        std::vector<testsupport::FullScanRow> rows;
        std::map<std::string, uint64_t> counters;
        testsupport::FullScan(image, rows, counters);
        EXPECT_EQ(counters["fat_boot"], c.bootSector ? 2u : 0u);
        EXPECT_GE(counters["fat_dir_starts"], 5u);
        auto fat = std::find_if(rows.begin(), rows.end(), [](const testsupport::FullScanRow& r) {
            return r.code == kFsFat12 || r.code == kFsFat16 || r.code == kFsFat32;
        });
        ASSERT_NE(fat, rows.end()) << "no FAT candidate";
        EXPECT_EQ(fat->code, kFsFat32);
        EXPECT_EQ(fat->spc, 1u);
        if (c.bootSector) {
            EXPECT_EQ(fat->first, kFatStart);
            EXPECT_EQ(fat->count, kFatSectors);
            EXPECT_EQ(fat->label, "SCANFAT32");
        } else {
            EXPECT_EQ(fat->first, dataStart);
            EXPECT_GT(fat->count, 0u);
            EXPECT_LE(fat->first + fat->count, kFatStart + kFatSectors);
        }

        std::vector<Listed> lost;
        std::vector<Listed> ours = testsupport::HarnessListing(
            "lsfound --image '" + image + "' " + std::to_string(fat->rank), &lost);
        if (c.bootSector) {
            EXPECT_EQ(testsupport::Keys(ours), testsupport::Keys(theirs));
            EXPECT_EQ(testsupport::Keys(lost), std::vector<std::string>());
        } else {
            // Without its boot sector neither the root nor the FAT is known: every directory cluster is listed,
            // the root's clusters and those after a folder's first one as made-up folders in "Lost Files". Every
            // file is there, by its name; one whose long name began in the cluster before carries its short name.
            EXPECT_EQ(testsupport::Keys(ours), std::vector<std::string>());
            const std::vector<Listed> found = WithoutMadeUpFolders(lost);
            auto nameless = [](const Listed& e) {
                return std::string(e.deleted ? "* " : "  ") + std::to_string(e.size) + " " + e.modified;
            };
            std::multimap<std::string, std::string> missing;   // by name key: the key without the name
            for (const Listed& e : theirs)
                if (!e.folder)
                    missing.emplace(NameKeys({e})[0], nameless(e));
            std::vector<Listed> shortNamed;
            for (const Listed& e : found) {
                if (e.folder)
                    continue;
                if (e.path.find('~') != std::string::npos) {
                    shortNamed.push_back(e);
                    continue;
                }
                auto it = missing.find(NameKeys({e})[0]);
                ASSERT_NE(it, missing.end()) << e.Key();
                missing.erase(it);
            }
            EXPECT_LE(shortNamed.size(), 2u);
            for (const Listed& e : shortNamed) {
                auto it = std::find_if(missing.begin(), missing.end(),
                                       [&](const auto& m) { return m.second == nameless(e); });
                ASSERT_NE(it, missing.end()) << e.Key();
                missing.erase(it);
            }
            EXPECT_TRUE(missing.empty()) << missing.begin()->first;
            // A folder whose "." start survived holds its first cluster's entries, at their own paths below it.
            std::vector<std::string> theirKeys = testsupport::Keys(theirs);
            size_t placed = 0;
            for (const Listed& e : found) {
                if (e.path.find('/') == std::string::npos)
                    continue;
                ++placed;
                EXPECT_TRUE(std::binary_search(theirKeys.begin(), theirKeys.end(), e.Key())) << e.Key();
            }
            EXPECT_GE(placed, 10u);
        }
    }
}

}  // namespace
