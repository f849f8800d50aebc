// The NTFS reader's full scan on synthetic volumes, where every number is known: the order of keys, the keys of
// FILE records and index entries, INDX blocks checked on the sectors a buffer holds, records and blocks carried
// across buffers, candidates from boot sectors and from stray $MFT records, the end of the scan (credit, order,
// size, removal), the numbering of orphans and the partitions rebuilt from them, and the pass with an unreadable
// chunk and a cancel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "cancelafter.h"
#include "fakevolumeio.h"
#include "kernel/fs/ntfs/kntfsfilesystem.h"
#include "kernel/fs/kscanpass.h"
#include "kernel/base/lebytes.h"
#include "kernel/base/ntfsrecord.h"
#include "ntfsbuilder.h"

using namespace testsupport;

namespace {

constexpr uint64_t kRootRef = Reference(5, 5);
constexpr uint64_t kUnknown = tagNtfsFileRecord::kUnknownRecord;
constexpr uint32_t kFnDirectory = 0x10000000;

uint64_t Hash(const std::u16string& name)
{
    uint64_t hash = 0;
    uint64_t power = 1;
    for (char16_t c : name) {
        hash += uint64_t{c} * power;
        power *= 5;
    }
    return hash;
}

// A file record with its number in the header; data either resident or in the runs given (clusters).
std::vector<uint8_t> FileRecord(uint32_t number, const std::u16string& name, uint64_t parent = kRootRef,
                                const std::vector<std::pair<int64_t, uint64_t>>& runs = {}, uint64_t size = 10)
{
    NtfsRecordBuilder r;
    r.Number(number)
        .Resident(0x10, StandardInformation(1000, 2000, 0x20))
        .Resident(0x30, FileNameValue(parent, name, 1, 0x20, 10, 20, size));
    if (runs.empty())
        r.Resident(0x80, std::vector<uint8_t>(size, 'x'));
    else
        r.NonResident(0x80, MappingPairs(runs), size);
    return r.Bytes();
}

std::vector<uint8_t> FolderRecord(uint32_t number, const std::u16string& name, uint64_t parent,
                                  const std::vector<std::pair<int64_t, uint64_t>>& indexRuns, uint64_t indexBytes)
{
    NtfsRecordBuilder r(1024, 0x0003);
    r.Number(number)
        .Resident(0x10, StandardInformation(3000, 4000, 0x10))
        .Resident(0x30, FileNameValue(parent, name, 1, kFnDirectory, 30, 40, 0))
        .NonResident(0xA0, MappingPairs(indexRuns), indexBytes, 0, 0, 0, u"$I30");
    return r.Bytes();
}

// The record as the reader keys it: fixups applied.
std::vector<uint8_t> Fixed(std::vector<uint8_t> record)
{
    CheckFileRecord(record.data(), static_cast<int32_t>(record.size()), false);
    return record;
}

void Put(std::vector<uint8_t>& bytes, uint64_t sector, const std::vector<uint8_t>& what)
{
    std::memcpy(bytes.data() + sector * 512, what.data(), what.size());
}

// A reader attached to a volume of the bytes (512-byte sectors) of the given length.
struct Reader {
    explicit Reader(std::vector<uint8_t> bytes = std::vector<uint8_t>(512 * 16), uint64_t totalSectors = 0)
        : volume(std::move(bytes))
    {
        if (totalSectors != 0)
            volume.SetTotalSectors(totalSectors);
        fs.SetVolume(&volume);
        fs.Begin_ScanFS();
    }
    FakeVolumeIO volume;
    KNtfsFileSystem fs;
};

tagNtfsFileRecord Key(uint64_t sector, uint64_t own, bool folder = false, uint64_t parent = 5)
{
    tagNtfsFileRecord k;
    k.u64Sector = sector;
    k.u64OwnRecord = own;
    k.u64ParentRecord = parent;
    k.u32Attributes = folder ? 0x10 : 0x20;
    k.u64NameHash = sector;   // every key its own name
    return k;
}

tagNtfsFsInfo Candidate(uint64_t first, uint64_t count, uint16_t spc, StreamVector runs, const char* label = "")
{
    tagNtfsFsInfo c;
    c.u16RecordSize = 222;
    c.nFsCode = 7;
    c.u64FirstSector = first;
    c.u64SectorCount = count;
    c.u16SectorsPerCluster = spc;
    c.u16SectorsPerRecord = 2;
    c.Runs = std::move(runs);
    std::strncpy(c.szLabel, label, sizeof c.szLabel - 1);
    return c;
}

StreamVector Runs(const std::vector<std::pair<uint64_t, uint32_t>>& runs)
{
    StreamVector out;
    for (const auto& [first, count] : runs)
        out.push_back({first, count, 0});
    return out;
}

std::vector<std::pair<uint64_t, uint32_t>> AsPairs(const StreamVector& runs)
{
    std::vector<std::pair<uint64_t, uint32_t>> out;
    for (const tagStreamBlock& run : runs)
        out.emplace_back(run.u64FirstSector, run.u32SectorCount);
    return out;
}

}  // namespace

TEST(NtfsScanKeys, CompareParentSizeTimesInHundredMicrosecondStepsNameAndAttributes)
{
    tagNtfsFileRecord base = Key(0, 12);
    base.u64ParentRecord = 40;
    base.u64Size = 100;
    base.u64Created = 5000;
    base.u64Modified = 7000;
    base.u64NameHash = 9;
    struct Case {
        const char* what;
        std::function<void(tagNtfsFileRecord&)> change;
        int expected;
    };
    const Case cases[] = {
        {"creation time in the same step", [](auto& k) { k.u64Created = 5999; }, 0},
        {"creation time one tick into the next step", [](auto& k) { k.u64Created = 6000; }, 1},
        {"modification time one tick before its step", [](auto& k) { k.u64Modified = 6999; }, -1},
        {"place, number and clusters do not count",
         [](auto& k) {
             k.u64Sector = 77;
             k.u64OwnRecord = 3;
             k.u32IndexCluster = 1;
             k.u32FirstDataCluster = 2;
             k.u32ClusterFactor = 8;
         },
         0},
        {"parent first", [](auto& k) { k.u64ParentRecord = 41; k.u64Size = 0; }, 1},
        {"sizes compare signed", [](auto& k) { k.u64Size = uint64_t{1} << 63; }, -1},
        {"name hash", [](auto& k) { k.u64NameHash = 8; }, -1},
        {"attributes compare unsigned", [](auto& k) { k.u32Attributes = 0x80000000; }, 1},
    };
    for (const Case& c : cases) {
        tagNtfsFileRecord k = base;
        c.change(k);
        EXPECT_EQ(NtfsFileRecordCompare(k, base), c.expected) << c.what;
        EXPECT_EQ(NtfsFileRecordEqual(k, base), c.expected == 0) << c.what;
        EXPECT_EQ(NtfsFileRecordGreater(k, base), c.expected > 0) << c.what;
        EXPECT_EQ(NtfsFileRecordLess(k, base), c.expected < 0) << c.what;
    }
}

TEST(NtfsScanKeys, ClusterFactorRoundsUpToAPowerOfTwo)
{
    const std::pair<double, uint32_t> cases[] = {
        {0.5, 1},  {1, 1},   {1.01, 2}, {2, 2},     {2.5, 4},   {4, 4},
        {4.1, 8},  {8, 8},   {9, 16},   {17, 32},   {33, 64},   {64, 64},
        {65, 128}, {1e9, 128}, {-3, 1}, {std::numeric_limits<double>::quiet_NaN(), 1},
        {std::numeric_limits<double>::infinity(), 128},
    };
    for (const auto& [x, expected] : cases)
        EXPECT_EQ(KNtfsScan::RoundClusterFactor(x), expected) << x;
}

TEST(NtfsScanKeys, FileRecordsAreKeyedFromTheirNameTimesAndFirstExtent)
{
    // A volume of 18,000 sectors has room for records 0 to 8,999.
    Reader r(std::vector<uint8_t>(512 * 16), 18000);
    tagNtfsFileRecord key;
    std::string name;

    // A file: $STANDARD_INFORMATION's times, the $FILE_NAME's size, its data's first cluster, 24 sectors of data
    // in 3 clusters: 8 sectors a cluster.
    auto file = Fixed(FileRecord(45, u"Report.TXT", Reference(30, 2), {{100, 2}, {400, 1}}, 3 * 4096 - 100));
    ASSERT_TRUE(r.fs.Scan().ParseFoundFileRecord(file.data(), &key, &name));
    EXPECT_EQ(name, "Report.TXT");
    EXPECT_EQ(key.u64NameHash, Hash(u"Report.TXT"));
    EXPECT_EQ(key.u64Created, 1000u);
    EXPECT_EQ(key.u64Modified, 2000u);
    EXPECT_EQ(key.u64Size, 3u * 4096 - 100);
    EXPECT_EQ(key.u64ParentRecord, 30u);
    EXPECT_EQ(key.u64OwnRecord, 45u);
    EXPECT_EQ(key.u32IndexCluster, tagNtfsFileRecord::kNoIndexCluster);
    EXPECT_EQ(key.u32FirstDataCluster, 100u);
    EXPECT_EQ(key.u32ClusterFactor, 8u);
    EXPECT_EQ(key.u32Attributes, 0x20u);

    // A folder: its index blocks' first cluster and their cluster size; its creation time stands for both times.
    auto folder = Fixed(FolderRecord(46, u"docs", kRootRef, {{60, 2}}, 8192));
    ASSERT_TRUE(r.fs.Scan().ParseFoundFileRecord(folder.data(), &key, nullptr));
    EXPECT_EQ(key.u32IndexCluster, 60u);
    EXPECT_EQ(key.u32FirstDataCluster, 0u);
    EXPECT_EQ(key.u32ClusterFactor, 8u);
    EXPECT_EQ(key.u64Created, 3000u);
    EXPECT_EQ(key.u64Modified, 3000u);
    EXPECT_EQ(key.u32Attributes & 0x10, 0x10u);

    struct Case {
        const char* what;
        std::vector<uint8_t> record;
        bool keyed;
        uint64_t own;
        uint32_t factor;
        uint64_t hash;
    };
    auto noNumber = FileRecord(47, u"a", kRootRef, {{100, 2}}, 8192);
    PutLe(noNumber, 42, 1, 2);   // the header has no room for the number (NTFS 3.0)
    NtfsRecordBuilder dosFirst;
    dosFirst.Number(48)
        .Resident(0x30, FileNameValue(kRootRef, u"LONGNA~1.TXT", 2))
        .Resident(0x30, FileNameValue(kRootRef, u"long name.txt", 1));
    NtfsRecordBuilder nameless;
    nameless.Number(49).Resident(0x10, StandardInformation(1, 2, 0x20));
    const Case cases[] = {
        {"a number the header cannot hold is unknown", Fixed(noNumber), true, kUnknown, 8, Hash(u"a")},
        {"one cluster tells no cluster size", Fixed(FileRecord(50, u"b", kRootRef, {{100, 1}}, 4096)), true, 50, 0,
         Hash(u"b")},
        {"a resident file", Fixed(FileRecord(51, u"c")), true, 51, 0, Hash(u"c")},
        {"the Win32 name after a DOS name", Fixed(dosFirst.Bytes()), true, 48, 0, Hash(u"long name.txt")},
        {"a number beyond what the volume can hold", Fixed(FileRecord(9000, u"d")), true, kUnknown, 0, Hash(u"d")},
        {"no $FILE_NAME", Fixed(nameless.Bytes()), false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        tagNtfsFileRecord k;
        ASSERT_EQ(r.fs.Scan().ParseFoundFileRecord(c.record.data(), &k, nullptr), c.keyed) << c.what;
        if (!c.keyed)
            continue;
        EXPECT_EQ(k.u64OwnRecord, c.own) << c.what;
        EXPECT_EQ(k.u32ClusterFactor, c.factor) << c.what;
        EXPECT_EQ(k.u64NameHash, c.hash) << c.what;
    }
}

TEST(NtfsScanIndexBlocks, CheckOnlyLooksAtTheStridesPresent)
{
    const std::vector<uint8_t> block = IndexBlock(3, {IndexEntry(Reference(40, 1), FileNameValue(kRootRef, u"a"))});
    {
        std::vector<uint8_t> b = block;
        ASSERT_TRUE(KNtfsScan::CheckIndexRecord(b.data(), 4096, false));
        EXPECT_EQ(GetLE16(b.data() + 510), 0u) << "the fixups are applied";
    }
    // A block cut by the end of a buffer passes the check-only test on the strides there, never the full one.
    for (uint32_t cut : {512u, 1024u, 3584u}) {
        EXPECT_TRUE(KNtfsScan::CheckIndexRecordOnly(block.data(), cut)) << cut;
        std::vector<uint8_t> b = block;
        EXPECT_FALSE(KNtfsScan::CheckIndexRecord(b.data(), cut, false)) << cut;
    }
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        uint32_t size;
        bool accepted;
    };
    const Case cases[] = {
        {"a wrong fixup word in a stride not present", [](auto& b) { b[1022] ^= 1; }, 512, true},
        {"a wrong fixup word in a stride present", [](auto& b) { b[1022] ^= 1; }, 1024, false},
        {"VCN 10,000", [](auto& b) { PutLe(b, 16, 10000, 8); }, 4096, true},
        {"VCN 10,001", [](auto& b) { PutLe(b, 16, 10001, 8); }, 4096, false},
        {"an update sequence count that does not fit the size", [](auto& b) { PutLe(b, 6, 10, 2); }, 4096, false},
        {"more bytes in use than allocated", [](auto& b) { PutLe(b, 28, 5000, 4); }, 4096, false},
        {"a size that is not whole strides", [](auto& b) { PutLe(b, 32, 4000, 4); }, 4096, false},
        {"an update sequence array past the first stride", [](auto& b) { PutLe(b, 4, 500, 2); }, 4096, false},
        {"another magic", [](auto& b) { b[0] = 'J'; }, 4096, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = block;
        c.damage(b);
        EXPECT_EQ(KNtfsScan::CheckIndexRecordOnly(b.data(), c.size), c.accepted) << c.what;
    }
}

TEST(NtfsScanIndexBlocks, EntriesAreKeyedUpToTheFirstRefused)
{
    const auto file = IndexEntry(Reference(41, 3), FileNameValue(Reference(30, 2), u"Report.TXT", 1, 0x20, 111, 222,
                                                                  333));
    const auto folder = IndexEntry(Reference(42, 1), FileNameValue(Reference(30, 2), u"sub", 1, kFnDirectory, 444,
                                                                    555));
    auto system = [](uint64_t record, const std::u16string& name) {
        return IndexEntry(Reference(record, record), FileNameValue(kRootRef, name, 3, 0x06));
    };
    struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> entries;
        size_t keyed;
    };
    const Case cases[] = {
        {"every entry", {file, folder, system(5, u"."), system(0, u"$mft")}, 4},
        {"record 5 not named \".\" ends the walk", {file, system(5, u"root"), folder}, 1},
        {"record 1 named after record 0 ends the walk", {system(1, u"$MFT"), file}, 0},
    };
    for (const Case& c : cases) {
        Reader r;
        std::vector<uint8_t> block = IndexBlock(7, c.entries);
        ASSERT_TRUE(KNtfsScan::CheckIndexRecord(block.data(), 4096, false)) << c.what;
        r.fs.Scan().OnFoundIndexRecord(900, block.data());
        EXPECT_EQ(r.fs.Scan().GetScanIndexKeys().size(), c.keyed) << c.what;
    }
    Reader r;
    std::vector<uint8_t> block = IndexBlock(7, {file, folder});
    ASSERT_TRUE(KNtfsScan::CheckIndexRecord(block.data(), 4096, false));
    r.fs.Scan().OnFoundIndexRecord(900, block.data());
    KNtfsIndexKeys& keys = r.fs.Scan().GetScanIndexKeys();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys.Sector(0), 900u);
    EXPECT_EQ(keys.OwnRecord(0), 41u);
    EXPECT_EQ(keys.Parent(0), 30u);
    EXPECT_FALSE(keys.InFirstBlock(0)) << "VCN 7";
    // The entries match the keys of the records they name: parent, size, times, name and attributes.
    tagNtfsFileRecord f;
    f.u64ParentRecord = 30;
    f.u64Size = 333;
    f.u64Created = 111;
    f.u64Modified = 222;
    f.u64NameHash = Hash(u"Report.TXT");
    f.u32Attributes = 0x20;
    tagNtfsFileRecord d = f;
    d.u64Size = 0;
    d.u64Created = 444;
    d.u64Modified = 444;   // a folder's creation time stands for its modification time
    d.u64NameHash = Hash(u"sub");
    d.u32Attributes = 0x10;
    keys.Sort();
    ASSERT_NE(keys.Find(f), KNtfsIndexKeys::kNone);
    EXPECT_EQ(keys.OwnRecord(keys.Find(f)), 41u);
    ASSERT_NE(keys.Find(d), KNtfsIndexKeys::kNone);
    EXPECT_EQ(keys.OwnRecord(keys.Find(d)), 42u);
    f.u64Size = 334;
    EXPECT_EQ(keys.Find(f), KNtfsIndexKeys::kNone);
}

// Sectors inside a block already walked are not walked again as blocks of their own: here each of the seven
// sectors after a 4 KiB block's entries holds a sound one-sector block (their fixup words are the outer block's).
TEST(NtfsScanIndexBlocks, EachBlockIsWalkedOnceAndItsSectorsAreNotTakenForBlocks)
{
    const auto outer = IndexEntry(Reference(40, 1), FileNameValue(kRootRef, u"outer.txt"));
    const auto inner = IndexEntry(Reference(41, 1), FileNameValue(kRootRef, u"inner.txt"));
    std::vector<uint8_t> bytes(64 * 512, 0);
    Put(bytes, 8, IndexBlock(0, {outer}, 4096, 0x0203));
    for (uint64_t s = 9; s < 16; ++s)
        Put(bytes, s, IndexBlock(0, {inner}, 512, 0x0203));
    Put(bytes, 16, IndexBlock(0, {inner}, 512, 0x0203));   // past the block: a block of its own
    std::vector<uint8_t> copy = bytes;
    ASSERT_TRUE(KNtfsScan::CheckIndexRecord(copy.data() + 8 * 512, 4096, false));
    FakeVolumeIO volume(bytes);
    KNtfsFileSystem fs;
    fs.SetVolume(&volume);
    ASSERT_EQ(fs.Begin_ScanFS(), 0u);
    ASSERT_EQ(fs.ScanFS(nullptr, 0, bytes.data(), 64), 0u);
    const KNtfsIndexKeys& keys = fs.Scan().GetScanIndexKeys();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys.Sector(0), 8u);
    EXPECT_EQ(keys.Sector(1), 16u);
}

// The index keys stay within their count and their bytes: 16 bytes a key, and 16 a block they came from.
TEST(NtfsScanIndexBlocks, IndexKeysAreBoundedByCountAndBytes)
{
    struct Case {
        const char* what;
        size_t maxKeys;
        size_t maxBytes;
        uint64_t keysPerBlock;
        size_t kept;
    } cases[] = {
        {"count", 100, 1 << 20, 10, 100},
        {"bytes, ten keys a block", 1000, 16 * 1100, 10, 1000},
        {"bytes, a key a block", 1000, 16 * 1000, 1, 500},
    };
    for (const Case& c : cases) {
        KNtfsIndexKeys keys(c.maxKeys, c.maxBytes);
        tagNtfsFileRecord key;
        key.u64OwnRecord = 20;
        for (uint64_t i = 0; i < 5000; ++i) {
            key.u64NameHash = i;
            keys.Add(key, 100 + i / c.keysPerBlock);
        }
        EXPECT_EQ(keys.size(), c.kept) << c.what;
        EXPECT_LE(keys.Bytes(), c.maxBytes) << c.what;
        keys.Sort();
        key.u64NameHash = 7;
        ASSERT_NE(keys.Find(key), KNtfsIndexKeys::kNone) << c.what;
        EXPECT_EQ(keys.Sector(keys.Find(key)), 100 + 7 / c.keysPerBlock) << c.what;
    }
}

TEST(NtfsScanPass, RecordsAndBlocksAcrossBuffersAreKeyedWhereTheyStartAndTheBufferStaysUntouched)
{
    std::vector<uint8_t> bytes(1100 * 512, 0);
    Put(bytes, 100, FileRecord(70, u"whole.txt"));
    Put(bytes, 511, FileRecord(71, u"crossing.txt"));   // sectors 511 and 512: the first buffer ends between them
    const auto entry = IndexEntry(Reference(71, 1), FileNameValue(kRootRef, u"crossing.txt"));
    Put(bytes, 1020, IndexBlock(0, {entry, entry}));        // sectors 1020 to 1027
    FakeVolumeIO volume(bytes);
    // Two readers in turn over the same buffers: the second sees what the first was handed.
    KNtfsFileSystem first;
    KNtfsFileSystem second;
    IFileSystem* readers[] = {&first, &second};
    KScanPass pass;
    ASSERT_EQ(pass.Begin(&volume, readers), 0u);
    ASSERT_EQ(pass.Scan(), 0u);
    EXPECT_EQ(pass.GetCounters().u32NtfsFileRecords, 4u);
    for (KNtfsFileSystem* fs : {&first, &second}) {
        std::vector<uint64_t> sectors;
        for (const tagNtfsFileRecord& k : fs->Scan().GetScanFileKeys())
            sectors.push_back(k.u64Sector);
        EXPECT_EQ(sectors, (std::vector<uint64_t>{100, 511}));
        ASSERT_EQ(fs->Scan().GetScanIndexKeys().size(), 2u);
        EXPECT_EQ(fs->Scan().GetScanIndexKeys().Sector(0), 1020u);
        EXPECT_EQ(fs->Scan().GetScanIndexKeys().Sector(1), 1020u);
        EXPECT_EQ(fs->Scan().GetScanFileKeys()[1].u64NameHash, Hash(u"crossing.txt"));
    }
    pass.End();
    EXPECT_TRUE(first.Scan().GetScanFileKeys().empty());
    EXPECT_TRUE(first.Scan().GetScanIndexKeys().empty());
}

TEST(NtfsScanBootSectors, CandidateWithTheMftRunsOfItsRecordOrItsMirror)
{
    // The volume starts at sector 63 of the scanned one.
    SyntheticNtfs v(4096, 1, {{100, 25}, {300, 7}}, 50);
    std::vector<uint8_t> bytes(63 * 512, 0);
    bytes.insert(bytes.end(), v.Bytes().begin(), v.Bytes().end());
    const std::vector<uint8_t> boot(v.Bytes().begin(), v.Bytes().begin() + 512);
    const auto runs = std::vector<std::pair<uint64_t, uint32_t>>{{163, 25}, {363, 7}};
    struct Case {
        const char* what;
        std::vector<uint64_t> failing;
        uint64_t mft;
        uint64_t mirror;
        std::vector<std::pair<uint64_t, uint32_t>> runs;
    };
    const Case cases[] = {
        {"the $MFT reads well", {}, 163, 113, runs},
        {"the $MFT record cannot be read", {163}, KNtfsFileSystem::kUnknownSector, 113, runs},
        {"neither can be read", {163, 113}, KNtfsFileSystem::kUnknownSector, KNtfsFileSystem::kUnknownSector, {}},
    };
    for (const Case& c : cases) {
        Reader r(bytes);
        for (uint64_t s : c.failing)
            r.volume.FailSector(s);
        tagNtfsFsInfo candidate;
        ASSERT_TRUE(r.fs.Scan().CheckBootSectorForScan(63, boot.data(), &candidate)) << c.what;
        EXPECT_EQ(candidate.u64FirstSector, 63u) << c.what;
        EXPECT_EQ(candidate.u64SectorCount, 4095u) << c.what;
        EXPECT_EQ(candidate.u16SectorsPerCluster, 1u) << c.what;
        EXPECT_EQ(candidate.u16SectorsPerRecord, 2u) << c.what;
        EXPECT_EQ(candidate.u16SectorsPerIndex, 8u) << c.what;
        EXPECT_EQ(candidate.u64MftSector, c.mft) << c.what;
        EXPECT_EQ(candidate.u64MftMirrSector, c.mirror) << c.what;
        EXPECT_EQ(AsPairs(candidate.Runs), c.runs) << c.what;
        EXPECT_EQ(candidate.u8ReaderByte, 1u) << c.what;
        EXPECT_EQ(candidate.nFsCode, 7) << c.what;
        EXPECT_EQ(candidate.u16RecordSize, 222u) << c.what;
    }

    // Beyond 2 to the power 32 the first sector is the full position (nothing there can be read).
    Reader far(bytes);
    tagNtfsFsInfo candidate;
    const uint64_t s = (uint64_t{1} << 32) + 5;
    ASSERT_TRUE(far.fs.Scan().CheckBootSectorForScan(s, boot.data(), &candidate));
    EXPECT_EQ(candidate.u64FirstSector, s);
    EXPECT_EQ(candidate.u64MftSector, KNtfsFileSystem::kUnknownSector);
    EXPECT_TRUE(candidate.Runs.empty());

    const std::pair<const char*, std::function<void(std::vector<uint8_t>&)>> refused[] = {
        {"a FAT32 type text at 82", [](auto& b) { std::memcpy(b.data() + 82, "FAT32   ", 8); }},
        {"a FAT16 type text at 54", [](auto& b) { std::memcpy(b.data() + 54, "FAT16   ", 8); }},
        {"8,192 bytes per sector", [](auto& b) { PutLe(b, 11, 8192, 2); }},
        {"256 bytes per sector", [](auto& b) { PutLe(b, 11, 256, 2); }},
        {"clusters of 256 volume sectors", [](auto& b) {
             PutLe(b, 11, 4096, 2);
             b[13] = 32;
         }},
        {"3 sectors per cluster", [](auto& b) { b[13] = 3; }},
        {"another file system", [](auto& b) { b[3] = 'M'; }},
    };
    for (const auto& [what, damage] : refused) {
        std::vector<uint8_t> b = boot;
        damage(b);
        EXPECT_FALSE(far.fs.Scan().CheckBootSectorForScan(63, b.data(), &candidate)) << what;
    }
}

TEST(NtfsScanRecords, StrayMftAndMirrorRecordsGiveTheirPartition)
{
    // A volume at sector 200 without its boot sector; the $MFT at cluster 100, its mirror at cluster 50.
    SyntheticNtfs v(4096, 1, {{100, 25}, {300, 7}}, 50);
    NtfsRecordBuilder mirror;
    mirror.Number(1)
        .Resident(0x30, FileNameValue(kRootRef, u"$MFTMirr", 3, 0x06))
        .NonResident(0x80, MappingPairs({{50, 8}}), 4096);
    v.PutRecord(1, mirror.Bytes());
    std::fill(v.Bytes().begin(), v.Bytes().begin() + 512, 0);
    std::vector<uint8_t> bytes(200 * 512, 0);
    bytes.insert(bytes.end(), v.Bytes().begin(), v.Bytes().end());
    const auto record0 = Fixed(std::vector<uint8_t>(bytes.begin() + 300 * 512, bytes.begin() + 302 * 512));
    const auto record1 = Fixed(mirror.Bytes());
    const auto expectedRuns = std::vector<std::pair<uint64_t, uint32_t>>{{300, 25}, {500, 7}};

    // The $MFTMirr record: the $MFT lies one record before it, and its own record places the partition.
    Reader r(bytes);
    r.fs.Scan().OnFoundFileRecord(302, record1.data());
    ASSERT_EQ(r.fs.GetCandidates().size(), 1u);
    const tagNtfsFsInfo c = r.fs.GetCandidates()[0];
    EXPECT_EQ(c.u64FirstSector, 200u);
    EXPECT_EQ(c.u64MftSector, 300u);
    EXPECT_EQ(c.u64MftMirrSector, KNtfsFileSystem::kUnknownSector);
    EXPECT_EQ(c.u64SectorCount, 0u);
    EXPECT_EQ(c.u16SectorsPerCluster, 1u);
    EXPECT_EQ(c.u16SectorsPerRecord, 2u);
    EXPECT_EQ(c.u16SectorsPerIndex, 8u);
    EXPECT_EQ(c.u8FromMftRecord, 1u);
    EXPECT_EQ(c.u8ReaderByte, 0u);
    EXPECT_EQ(c.u32Score, 500u);
    EXPECT_EQ(AsPairs(c.Runs), expectedRuns);
    // The $MFT record itself lies inside that candidate: keyed, nothing new.
    r.fs.Scan().OnFoundFileRecord(300, record0.data());
    EXPECT_EQ(r.fs.GetCandidates().size(), 1u);
    EXPECT_EQ(r.fs.Scan().GetScanFileKeys().size(), 2u);

    // Found without a candidate: the same partition from the $MFT record; a candidate already listed with the
    // same start, cluster size and runs takes no second one.
    Reader fresh(bytes);
    fresh.fs.Scan().OnFoundFileRecord(300, record0.data());
    ASSERT_EQ(fresh.fs.GetCandidates().size(), 1u);
    EXPECT_EQ(fresh.fs.GetCandidates()[0].u64FirstSector, 200u);
    EXPECT_EQ(AsPairs(fresh.fs.GetCandidates()[0].Runs), expectedRuns);
    Reader listed(bytes);
    listed.fs.GetCandidates().push_back(c);
    listed.fs.Scan().OnFoundFileRecord(300, record0.data());
    EXPECT_EQ(listed.fs.GetCandidates().size(), 1u);

    // Other names, and a $MFT whose partition would start before the volume, give none.
    Reader other(bytes);
    other.fs.Scan().OnFoundFileRecord(302, Fixed(FileRecord(1, u"$MFTMir")).data());
    other.fs.Scan().OnFoundFileRecord(40, record0.data());
    EXPECT_TRUE(other.fs.GetCandidates().empty());
}

TEST(NtfsScanEnd, CreditsOrdersSizesAndDropsCandidates)
{
    Reader r(std::vector<uint8_t>(512 * 16), 10'000'000);
    std::vector<tagNtfsFsInfo>& candidates = r.fs.GetCandidates();
    candidates.push_back(Candidate(0, 0, 8, Runs({{1000, 100}}), "x"));
    candidates.push_back(Candidate(500, 5000, 8, Runs({{1050, 100}}), "y"));
    candidates.back().u16SectorsPerRecord = 0;
    candidates.push_back(Candidate(700, 9'999'900, 8, {}, "nothing"));            // empty runs: no credit
    candidates.push_back(Candidate(9'000'000, 2'000'000, 1, Runs({{9'000'010, 10}}), "past the end"));
    auto& keys = r.fs.Scan().GetScanFileKeys();
    tagNtfsFileRecord threeClusters = Key(1060, 60);
    threeClusters.u32FirstDataCluster = 100;
    threeClusters.u64Size = 3 * 4096;
    tagNtfsFileRecord oneByte = Key(1070, 61);
    oneByte.u32FirstDataCluster = 100;
    oneByte.u64Size = 1;
    keys = {Key(1010, 50, true), threeClusters, oneByte, Key(9'000'012, 70), Key(5, 71)};
    EXPECT_EQ(r.fs.End_ScanFS(), 0u);

    ASSERT_EQ(candidates.size(), 3u);
    const tagNtfsFsInfo& x = candidates[0];
    EXPECT_STREQ(x.szLabel, "x");
    EXPECT_EQ(x.u32FoldersMatched, 1u);
    EXPECT_EQ(x.u32FilesMatched, 2u);
    EXPECT_EQ(x.u32Score, 12u);
    EXPECT_EQ(x.u64HighestCluster, 103u);
    EXPECT_EQ(x.u64SectorCount, 103u * 8) << "no count: sized from its highest cluster";
    const tagNtfsFsInfo& y = candidates[1];
    EXPECT_STREQ(y.szLabel, "y");
    EXPECT_EQ(y.u32FilesMatched, 2u) << "both candidates hold the two files";
    EXPECT_EQ(y.u64HighestCluster, 103u);
    EXPECT_EQ(y.u64SectorCount, 5000u);
    EXPECT_EQ(y.u16SectorsPerRecord, 8u);
    const tagNtfsFsInfo& past = candidates[2];
    EXPECT_EQ(past.u64SectorCount, 1'000'000u) << "past the volume's end, its files too small: to the end";
    EXPECT_TRUE(r.fs.Scan().GetScanFileKeys().empty());

    // A highest cluster of 1-byte file alone.
    Reader one(std::vector<uint8_t>(512 * 16), 10'000'000);
    one.fs.GetCandidates().push_back(Candidate(0, 0, 8, Runs({{1000, 100}})));
    one.fs.Scan().GetScanFileKeys() = {oneByte};
    one.fs.End_ScanFS();
    ASSERT_EQ(one.fs.GetCandidates().size(), 1u);
    EXPECT_EQ(one.fs.GetCandidates()[0].u64HighestCluster, 101u);
}

// The mirror keeps copies of records 0 to 3, so it holds a $MFT record that no candidate's runs hold; taken for a
// $MFT of its own it gives a partition shifted by the distance between the copies that lists nothing. Whether the
// real candidate comes from its boot sector or from its $MFT record, only it is offered.
// The index of all candidates' runs answers as asking each candidate's runs in turn would: lists with runs that
// overlap, nest, touch, repeat, are sparse or end at the last sector, each owner once.
TEST(NtfsScanEnd, OwnersOfASectorAsEachListWouldTell)
{
    std::vector<StreamVector> lists(40);
    uint64_t seed = 12345;
    auto next = [&seed](uint64_t n) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return (seed >> 33) % n;
    };
    for (StreamVector& runs : lists)
        for (uint64_t r = next(6); r > 0; --r)
            runs.push_back({next(5) == 0 ? tagStreamBlock::kSparse : next(2000), static_cast<uint32_t>(next(300)), 0});
    lists[3] = lists[4];
    lists[5].push_back({UINT64_MAX - 10, 10, 0});
    lists[6].push_back({100, 50, 0});
    lists[6].push_back({120, 50, 0});
    lists[6].push_back({170, 5, 0});
    std::vector<const StreamVector*> pointers;
    for (const StreamVector& runs : lists)
        pointers.push_back(&runs);
    const KSectorOwnerIndex index(pointers);
    KSectorUnion all;
    for (const StreamVector& runs : lists)
        all.Add(runs);
    for (uint64_t sector : {uint64_t{0}, uint64_t{99}, uint64_t{100}, uint64_t{169}, uint64_t{174}, uint64_t{175},
                            UINT64_MAX - 11, UINT64_MAX - 10, UINT64_MAX - 1, UINT64_MAX}) {
        for (uint64_t k = 0; k < 50; ++k) {
            const uint64_t s = k == 0 ? sector : next(2400);
            std::vector<uint32_t> expected;
            for (uint32_t i = 0; i < lists.size(); ++i)
                if (KSectorRunSet(lists[i]).Holds(s))
                    expected.push_back(i);
            std::vector<uint32_t> found;
            index.ForEachOwner(s, [&](uint32_t i) { found.push_back(i); });
            std::sort(found.begin(), found.end());
            EXPECT_EQ(found, expected) << "sector " << s;
            EXPECT_EQ(all.Holds(s), !expected.empty()) << "sector " << s;
        }
    }
}

TEST(NtfsScanEnd, TheMirrorOfACandidatesMftIsNotOffered)
{
    for (bool bootWiped : {false, true}) {
        SCOPED_TRACE(bootWiped ? "boot sector wiped" : "boot sector intact");
        SyntheticNtfs v(4096, 8, {{4, 4}}, 100);   // $MFT at sector 32 (16 records), its mirror at sector 800
        NtfsRecordBuilder mirror;
        mirror.Resident(0x10, StandardInformation(0, 0, 0x06))
            .Resident(0x30, FileNameValue(kRootRef, u"$MFTMirr", 3, 0x06))
            .NonResident(0x80, MappingPairs({{100, 1}}), 4096);
        v.PutRecord(1, mirror.Bytes());
        for (uint32_t r = 12; r < 16; ++r)
            v.PutRecord(r, FileRecord(r, u"file" + std::u16string(1, static_cast<char16_t>('a' + r))));
        if (bootWiped) {
            std::memset(v.Bytes().data(), 0, 512);
            std::memset(v.Bytes().data() + (v.Sectors() - 1) * 512, 0, 512);
        }
        FakeVolumeIO volume(v.Bytes());
        KNtfsFileSystem fs;
        IFileSystem* readers[] = {&fs};
        KScanPass pass;
        ASSERT_EQ(pass.Begin(&volume, readers), 0u);
        ASSERT_EQ(pass.Scan(), 0u);
        // Known from its boot sector, the mirror never takes a candidate's place, even while the pass runs.
        EXPECT_EQ(fs.GetCandidates().size(), bootWiped ? 2u : 1u);
        pass.End();
        ASSERT_EQ(fs.GetCandidates().size(), 1u);
        const tagNtfsFsInfo& c = fs.GetCandidates()[0];
        EXPECT_EQ(c.u64FirstSector, 0u);
        EXPECT_EQ(c.u8ReaderByte, bootWiped ? 0 : 1);
        EXPECT_EQ(c.u32FilesMatched, 6u);   // records 0 and 1, and 12 to 15
    }
}

TEST(NtfsScanEnd, OrderByFoldersThenFilesAsTheExchangesLeaveIt)
{
    Reader r(std::vector<uint8_t>(512 * 16), 1'000'000);
    for (const auto& [label, folders, files] : std::vector<std::tuple<const char*, uint32_t, uint32_t>>{
             {"a", 1, 0}, {"b", 2, 0}, {"c", 1, 0}, {"d", 2, 0}, {"e", 0, 7}}) {
        tagNtfsFsInfo c = Candidate(10, 100, 8, {}, label);
        c.u32FoldersMatched = folders;
        c.u32FilesMatched = files;
        r.fs.GetCandidates().push_back(c);
    }
    r.fs.End_ScanFS();
    std::string order;
    for (const tagNtfsFsInfo& c : r.fs.GetCandidates())
        order += c.szLabel;
    EXPECT_EQ(order, "bdcae") << "c and a change places on the way";
}

TEST(NtfsScanRegroup, NumbersFollowFromDistancesAndBrokenOnesAreMended)
{
    Reader r(std::vector<uint8_t>(512 * 16), 10'000'000);
    const std::vector<std::pair<uint64_t, uint64_t>> found = {
        {1000, 500}, {1002, kUnknown}, {1004, kUnknown}, {1007, kUnknown},  // 3 sectors on: no number
        {50000, kUnknown}, {50002, kUnknown}, {50004, 700},                // numbered back from the next one
        {90000, kUnknown}, {90002, 0},                                     // would be -1: stays unknown
        {130000, 100}, {130002, 999}, {130004, 102},                       // 999 breaks the run: 101
    };
    std::vector<uint32_t> positions;
    for (const auto& [sector, own] : found) {
        positions.push_back(static_cast<uint32_t>(positions.size()));
        r.fs.Scan().GetScanFileKeys().push_back(Key(sector, own));
    }
    r.fs.Scan().RegroupFileRecord(positions);
    const std::vector<uint64_t> expected = {500, 501, 502, kUnknown, 698, 699, 700, kUnknown, 0, 100, 101, 102};
    std::vector<uint64_t> numbers;
    for (const tagNtfsFileRecord& k : r.fs.Scan().GetScanFileKeys())
        numbers.push_back(k.u64OwnRecord);
    EXPECT_EQ(numbers, expected);
}

TEST(NtfsScanRebuild, PartitionFromConsistentlyNumberedRecords)
{
    Reader r(std::vector<uint8_t>(512 * 16), 10'000'000);
    tagNtfsFileRecord big = Key(5004, 42);
    big.u32FirstDataCluster = 300;
    big.u64Size = 3 * 4096;
    r.fs.Scan().GetScanFileKeys() = {Key(4990, 33), Key(5000, 40), Key(5002, 41, true), big, Key(5012, 46),
                              Key(5020, 99)};
    const std::vector<uint32_t> positions = {0, 1, 2, 3, 4, 5};
    tagNtfsFsInfo c;
    ASSERT_TRUE(r.fs.Scan().BuildPartitionFromRecords(5000, 8, 2, positions, &c));
    EXPECT_EQ(c.u64FirstSector, 5000u);
    EXPECT_EQ(c.u16SectorsPerCluster, 8u);
    EXPECT_EQ(c.u16SectorsPerRecord, 2u);
    EXPECT_EQ(c.u16SectorsPerIndex, 8u);
    EXPECT_EQ(c.u32FoldersMatched, 1u);
    EXPECT_EQ(c.u32FilesMatched, 3u);
    EXPECT_EQ(c.u64HighestCluster, 303u);
    // Records 0 to 39 missing (80 sectors), 40 to 42, 43 to 45 missing (6 sectors), 46.
    const StreamVector expected = Runs({{tagStreamBlock::kSparse, 80}, {5000, 6}, {tagStreamBlock::kSparse, 6},
                                        {5012, 2}});
    EXPECT_EQ(AsPairs(c.Runs), AsPairs(expected));

    EXPECT_FALSE(r.fs.Scan().BuildPartitionFromRecords(5000, 8, 5, positions, &c)) << "an anchor alone";
    EXPECT_FALSE(r.fs.Scan().BuildPartitionFromRecords(5000, 0, 2, positions, &c)) << "no cluster size";
}

namespace {

// Orphans of a partition at sector 7000 (8 sectors a cluster) whose records base to base + 3 were found, and the
// index entries of all four: record base + 1 is a folder whose index blocks start at cluster 10, so its first
// block lies at sector 7080, where the entry of its subfolder base + 2 was found. The entry list holds first the
// entry of folder base, whose parent (77) is above them all. The records' headers tell their numbers, or not.
void PutOrphans(KNtfsFileSystem& fs, uint64_t base, bool numbered)
{
    tagNtfsFileRecord stray = Key(7100, base, true, 77);
    tagNtfsFileRecord folder = Key(7102, base + 1, true);
    folder.u32IndexCluster = 10;
    folder.u32ClusterFactor = 8;
    tagNtfsFileRecord sub = Key(7104, base + 2, true, base + 1);
    tagNtfsFileRecord file = Key(7106, base + 3);
    auto entry = [&fs](tagNtfsFileRecord k, uint64_t sector, uint32_t vcn) {
        k.u32IndexCluster = vcn;
        fs.Scan().GetScanIndexKeys().Add(k, sector);
    };
    fs.Scan().GetScanIndexKeys().Clear();
    entry(stray, 9000, 0);
    entry(folder, 20000, 3);
    entry(sub, 7080, 0);
    entry(file, 20000, 3);
    fs.Scan().GetScanFileKeys() = {stray, folder, sub, file};
    if (!numbered)
        for (tagNtfsFileRecord& k : fs.Scan().GetScanFileKeys())
            k.u64OwnRecord = kUnknown;
}

}  // namespace

TEST(NtfsScanRebuild, AFolderFindsItsFirstBlockWhateverParentsComeBeforeIt)
{
    Reader r(std::vector<uint8_t>(512 * 16), 10'000'000);
    PutOrphans(r.fs, 50, true);
    EXPECT_EQ(r.fs.End_ScanFS(), 0u);
    ASSERT_EQ(r.fs.GetCandidates().size(), 1u);
    const tagNtfsFsInfo& c = r.fs.GetCandidates()[0];
    EXPECT_EQ(c.u64FirstSector, 7000u);
    EXPECT_EQ(c.u64SectorCount, 10'000'000u - 7000);
    EXPECT_EQ(c.u16SectorsPerCluster, 8u);
    EXPECT_EQ(c.u16SectorsPerRecord, 2u);
    EXPECT_EQ(c.u32FoldersMatched, 3u);
    EXPECT_EQ(c.u32FilesMatched, 1u);
    EXPECT_EQ(c.u32Score, 31u);
    EXPECT_EQ(AsPairs(c.Runs), AsPairs(Runs({{tagStreamBlock::kSparse, 100}, {7100, 8}})));
    EXPECT_STREQ(c.szLabel, "");
}

TEST(NtfsScanRebuild, ARebuiltPartitionEndsAtTheNextCandidateOnlyFarAway)
{
    for (const auto& [next, expected] : std::vector<std::pair<uint64_t, uint64_t>>{
             {7000 + 1'000'000, 10'000'000 - 7000}, {7000 + 3'000'000, 3'000'000}}) {
        Reader r(std::vector<uint8_t>(512 * 16), 10'000'000);
        PutOrphans(r.fs, 50, true);
        r.fs.GetCandidates().push_back(Candidate(next, 1000, 8, Runs({{next + 8, 8}})));
        r.fs.Scan().GetScanFileKeys().push_back(Key(next + 8, 12));
        r.fs.End_ScanFS();
        ASSERT_EQ(r.fs.GetCandidates().size(), 2u) << next;
        EXPECT_EQ(r.fs.GetCandidates()[0].u64FirstSector, 7000u) << next;
        EXPECT_EQ(r.fs.GetCandidates()[0].u64SectorCount, expected) << next;
    }
}

TEST(NtfsScanRebuild, NumbersFromIndexEntriesBeyondTheVolumeAreNotTaken)
{
    // The records' numbers come from their index entries: plausible ones rebuild the partition; 47-bit ones (far
    // more records than the volume has sectors, which would make a $MFT of 2 to the power 48 sectors) are not
    // taken, so nothing is built on them.
    for (const auto& [base, rebuilt] : std::vector<std::pair<uint64_t, size_t>>{{50, 1}, {uint64_t{1} << 47, 0}}) {
        Reader r(std::vector<uint8_t>(512 * 16), 10'000'000);
        PutOrphans(r.fs, base, false);
        r.fs.End_ScanFS();
        EXPECT_EQ(r.fs.GetCandidates().size(), rebuilt) << base;
    }
}

TEST(NtfsScanPass, AnUnreadableChunkIsSkippedAndACancelledPassKeepsWhatItFound)
{
    // The $MFT at sectors 1500 to 1563: records 0 to 17 in the third chunk, 18 to 31 in the fourth.
    SyntheticNtfs v(4096, 1, {{1500, 64}}, 50);
    for (uint32_t n = 12; n <= 30; ++n)
        v.PutRecord(n, FileRecord(n, u"file" + std::u16string(1, static_cast<char16_t>('a' + n - 12))));
    struct Case {
        const char* what;
        uint64_t failing;
        int cancelAfter;
        uint32_t files;
        uint64_t errorChunks;
    };
    const Case cases[] = {
        {"the whole pass", 0, -1, 20, 0},
        {"the fourth chunk unreadable", 1600, -1, 7, 1},
        {"cancelled after three chunks", 0, 3, 7, 0},
    };
    for (const Case& c : cases) {
        FakeVolumeIO volume(v.Bytes());
        if (c.failing != 0)
            volume.FailSector(c.failing);
        KNtfsFileSystem fs;
        IFileSystem* readers[] = {&fs};
        KScanPass pass;
        CancelAfter client(c.cancelAfter);
        if (c.cancelAfter >= 0)
            pass.SetClient(&client);
        EXPECT_EQ(pass.Run(&volume, readers), c.cancelAfter >= 0 ? 1223u : 0u) << c.what;
        EXPECT_EQ(pass.GetReadErrorChunks(), c.errorChunks) << c.what;
        EXPECT_TRUE(fs.Scan().GetScanFileKeys().empty()) << c.what << ": End_ScanFS ran";
        ASSERT_EQ(fs.GetCandidates().size(), 1u) << c.what;
        const tagNtfsFsInfo& found = fs.GetCandidates()[0];
        EXPECT_EQ(found.u64FirstSector, 0u) << c.what;
        EXPECT_EQ(found.u64SectorCount, 4095u) << c.what;
        EXPECT_EQ(found.u32FilesMatched, c.files) << c.what;
        EXPECT_EQ(found.u32Score, 1000u + c.files) << c.what;
        EXPECT_EQ(pass.GetCounters().u32NtfsBootSectors, 1u) << c.what;
    }
}

TEST(NtfsScanPass, WithoutAVolumeNothingHappens)
{
    KNtfsFileSystem fs;
    uint8_t sector[512] = {};
    tagScanCounters counters;
    EXPECT_EQ(fs.Begin_ScanFS(), 16u);
    EXPECT_EQ(fs.ScanFS(&counters, 0, sector, 1), 17u);
    FakeVolumeIO volume(std::vector<uint8_t>(512 * 4));
    fs.SetVolume(&volume);
    fs.GetCandidates().push_back(Candidate(0, 4, 1, {}));
    EXPECT_EQ(fs.Begin_ScanFS(), 0u);
    uint32_t count = 9;
    EXPECT_TRUE(fs.GetFsInfoCount(&count));
    EXPECT_EQ(count, 0u);
    fs.SetScanParams(0, 0);
    EXPECT_EQ(fs.ScanFS(&counters, 0, sector, 1), 17u);
}

TEST(NtfsScanPass, BootSectorsBeyondTheCandidateLimitAreOnlyCounted)
{
    const uint64_t sectors = KNtfsScan::kMaxScanCandidates + 100;
    SyntheticNtfs v(64, 1, {{20, 8}}, 40);
    std::vector<uint8_t> bytes(sectors * 512);
    for (uint64_t s = 0; s < sectors; ++s)
        std::memcpy(bytes.data() + s * 512, v.Bytes().data(), 512);
    FakeVolumeIO volume(bytes);
    KNtfsFileSystem fs;
    IFileSystem* readers[] = {&fs};
    KScanPass pass;
    ASSERT_EQ(pass.Begin(&volume, readers), 0u);
    ASSERT_EQ(pass.Scan(), 0u);
    EXPECT_EQ(pass.GetCounters().u32NtfsBootSectors, sectors);
    EXPECT_EQ(fs.GetCandidates().size(), KNtfsScan::kMaxScanCandidates);
    pass.End();
    EXPECT_TRUE(fs.GetCandidates().empty()) << "none of them holds a record";
}
