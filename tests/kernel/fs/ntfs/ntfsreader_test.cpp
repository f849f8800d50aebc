// The NTFS reader: boot sector, $MFT addressing, record parsing, listing and saved state, on synthetic volumes
// whose every byte the test chooses and on volumes made by mkntfs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fakevolumeio.h"
#include "kernel/fs/ntfs/kntfsfilesystem.h"
#include "kernel/fs/knodetree.h"
#include "kernel/base/lereader.h"
#include "memstorage.h"
#include "cancelafter.h"
#include "ntfsbuilder.h"
#include "ntfslisting.h"
#include "platform/textconv.h"
#include "platform/timeconv.h"
#include "testpaths.h"

using namespace testsupport;

namespace {

// NTFS keeps the root folder in record 5, and its sequence number is 5 as well. In the listing the
// root is node id 0, so a file whose parent is this reference is expected with parent id 0, not 5.
constexpr uint64_t kRoot = Reference(5, 5);
// Two moments that differ, as counts of 100 ns since 1601 in UTC. Where a record holds both, the
// one that comes back shows which attribute or field the reader took it from.
constexpr uint64_t kTime1 = 132000000000000000ULL;
constexpr uint64_t kTime2 = 133000000000000000ULL;

// 4 MiB, 512-byte clusters, the $MFT on runs of odd lengths: records 12 (sectors 24-25 of the $MFT) and 28
// (56-57) straddle two runs.
SyntheticNtfs OddRunVolume()
{
    // The runs hold 25 + 7 + 25 + 71 = 128 sectors, which is 64 records of two sectors, so a test
    // may place records up to number 63. The mirror of the first records begins at sector 50.
    return SyntheticNtfs(8192, 1, {{100, 25}, {300, 7}, {500, 25}, {700, 71}}, 50);
}

// A plain file record: Win32 name in the root, a resident $DATA.
std::vector<uint8_t> FileRecord(const std::u16string& name, const std::string& content, uint64_t parent = kRoot,
                                uint16_t flags = 0x0001)
{
    // Bit 0 of the flags marks the record as in use; a caller passes 0 to get a deleted file. The
    // attributes are added in ascending type order, as NTFS stores them.
    NtfsRecordBuilder r(1024, flags);
    r.Resident(0x10, StandardInformation(kTime1, kTime2, 0x20))
        .Resident(0x30, FileNameValue(parent, name))
        .Resident(0x80, std::vector<uint8_t>(content.begin(), content.end()));
    // The content sits inside the record, so a test that reads it back also checks that the right
    // record was found, without any data cluster.
    return r.Bytes();
}

// Bit 1 of the flags marks a folder, so 0x0003 is a live folder and 0x0002 a deleted one. The
// sequence number counts the uses of the record, and a child's parent reference is compared with
// it.
std::vector<uint8_t> FolderRecord(const std::u16string& name, uint64_t parent = kRoot, uint16_t flags = 0x0003,
                                  uint16_t sequence = 1)
{
    NtfsRecordBuilder r(1024, flags, 0, sequence);
    r.Resident(0x10, StandardInformation(kTime1, kTime2, 0x10))
        .Resident(0x30, FileNameValue(parent, name, 1, 0x10000000));
    return r.Bytes();
}

// Owns a volume in memory and the reader listing it. The order of the members matters: the reader
// keeps a pointer to the volume, and members are destroyed in reverse, so the reader goes first.
struct Listed {
    std::unique_ptr<FakeVolumeIO> volume;
    std::unique_ptr<KNtfsFileSystem> fs;
    uint32_t result = 0;

    explicit Listed(std::vector<uint8_t> bytes, const std::function<void(FakeVolumeIO&)>& prepare = {})
        : volume(std::make_unique<FakeVolumeIO>(std::move(bytes))), fs(std::make_unique<KNtfsFileSystem>())
    {
        // Failing sectors and read modes have to be set before the reader sees the volume, because
        // the listing runs inside this constructor.
        if (prepare)
            prepare(*volume);
        fs->SetVolume(volume.get());
        // Index -1 lists the volume from its own boot sector; 0 and above list a candidate of a
        // scan. The result is kept, not asserted, since several tests expect a refusal.
        result = fs->LoadFileSystem(-1);
    }

    // Records by name (nodes 0 and 1 left out).
    std::map<std::string, tagNtfsFileNode> ByName() const
    {
        // The map holds copies of the nodes, and of two nodes with one name the later stays. Tests
        // that must notice duplicates compare the size of the map or use the table itself.
        std::map<std::string, tagNtfsFileNode> out;
        KNtfsFileNode& table = fs->GetNodeTable();
        for (int32_t i = 2; i < table.GetCount(); ++i)
            out[table.GetNode(static_cast<uint32_t>(i))->pName] = *table.GetNode(static_cast<uint32_t>(i));
        return out;
    }
    int32_t Count() const { return fs->GetNodeTable().GetCount(); }
};

// The nodes listed when the listing is cancelled at the given progress check.
int32_t NodesWhenCancelled(std::vector<uint8_t> bytes, int checks, bool concurrentReads = false)
{
    FakeVolumeIO io(std::move(bytes));
    // The log of reads is kept only when reads take turns; the concurrent mode runs without it.
    io.KeepReadLog(!concurrentReads);
    io.AllowConcurrentReads(concurrentReads);
    KNtfsFileSystem fs;
    CancelAfter cancel(checks);
    fs.SetClient(&cancel);
    fs.SetVolume(&io);
    // A cancelled listing still has to return 0. The -1 given for a failure matches no expected
    // count, so a failure cannot pass for a short listing.
    if (fs.LoadFileSystem(-1) != 0)
        return -1;
    return fs.GetNodeTable().GetCount();
}

// An $ATTRIBUTE_LIST entry: type, length 32, no name, lowest cluster, reference (sequence 1), attribute id.
std::vector<uint8_t> ListEntry(uint32_t type, uint64_t vcn, uint64_t record, uint16_t id)
{
    // The fixed part of an entry takes 26 bytes and entries are aligned to 8, which gives 32. The
    // name length at byte 6 stays 0, while the name offset at byte 7 points just past the fixed
    // part.
    std::vector<uint8_t> e(32, 0);
    PutLe(e, 0, type, 4);
    PutLe(e, 4, 32, 2);
    e[7] = 26;
    PutLe(e, 8, vcn, 8);
    // The reference holds the record number in its low 48 bits and the sequence in its high 16.
    // Sequence 1 fits the records of the builder, whose sequence is 1 unless a test asks for
    // another.
    PutLe(e, 16, Reference(record, 1), 8);
    PutLe(e, 24, id, 2);
    return e;
}

}  // namespace

TEST(NtfsBootSector, FieldsThatAreRefusedOrAccepted)
{
    // One change to the boot sector: the bytes are written at the offset from the start of the
    // image, and no bytes at all leave the volume sound. The sectors per record are compared only
    // where the result is 0.
    struct Case {
        const char* what;
        size_t offset;
        std::vector<uint8_t> bytes;
        uint32_t result;
        uint32_t sectorsPerRecord;
    };
    // The sizes at 64 and 68 are signed bytes. A negative one is a power of two in bytes: 0xF7 is
    // -9, so 2^9 = 512. A positive one counts clusters: 0x02 with clusters of one sector gives two
    // sectors, the same 1 KiB as the sound volume, so that case lists normally.
    const Case cases[] = {
        {"sound", 0, {}, 0, 2},
        {"4096 bytes per sector: 1 KiB records are smaller than one", 11, {0x00, 0x10}, 87, 0},
        {"2048 bytes per sector: the $MFT's cluster moves", 11, {0x00, 0x08}, 87, 0},
        {"8192 bytes per sector", 11, {0x00, 0x20}, 87, 0},
        {"3 sectors per cluster", 13, {3}, 87, 0},
        {"another text at 3", 3, {'N', 'T', 'F', 'X'}, 87, 0},
        {"records of 512 bytes (0xF7)", 64, {0xF7}, 87, 0},  // the $MFT's records are 1 KiB: no $MFT found
        {"records of 64 KiB (0xF0)", 64, {0xF0}, 87, 0},
        {"records of 2^128 bytes (0x80)", 64, {0x80}, 87, 0},
        {"records of 256 bytes (0xF8)", 64, {0xF8}, 87, 0},
        {"index blocks of 128 KiB (0xEF)", 68, {0xEF}, 87, 0},
        {"records of 2 clusters", 64, {0x02}, 0, 2},
    };
    for (const Case& c : cases) {
        // A fresh volume for each case, so that one change is tested at a time.
        SyntheticNtfs v = OddRunVolume();
        v.PutRecord(12, FileRecord(u"a.txt", "a"));
        std::copy(c.bytes.begin(), c.bytes.end(), v.Bytes().begin() + static_cast<long>(c.offset));
        Listed l(v.Bytes());
        EXPECT_EQ(l.result, c.result) << c.what;
        if (c.result == 0) {
            EXPECT_EQ(l.fs->GetSectorsPerRecord(), c.sectorsPerRecord) << c.what;
            // Result 0 alone would not show that the geometry is right; the file is found only if
            // the $MFT is also located and read in the proper steps.
            EXPECT_EQ(l.ByName().count("a.txt"), 1u) << c.what;
        }
    }
}

TEST(NtfsBootSector, MirrorStandsInForAnUnreadableMft)
{
    SyntheticNtfs v = OddRunVolume();
    v.PutRecord(12, FileRecord(u"a.txt", "a"));
    Listed whole(v.Bytes());
    // Sector 100 is the first of the $MFT and holds its own record. Without it the run list has to
    // come from the copy at sector 50, and the remaining records are still read from the $MFT
    // itself.
    Listed mirror(v.Bytes(), [](FakeVolumeIO& io) { io.FailSector(100); });
    EXPECT_EQ(mirror.result, 0u);
    EXPECT_EQ(mirror.ByName().count("a.txt"), 1u);
    EXPECT_EQ(mirror.fs->GetMftRuns().size(), whole.fs->GetMftRuns().size());
    // With both copies of the $MFT's record unreadable there is no run list to follow, and the
    // volume is refused with 87.
    Listed neither(v.Bytes(), [](FakeVolumeIO& io) {
        io.FailSector(100);
        io.FailSector(50);
    });
    EXPECT_EQ(neither.result, 87u);

    // An unreadable boot sector gives 1627, not 87, so a caller can tell a failed read from a
    // volume that was read and refused.
    Listed unreadable(v.Bytes(), [](FakeVolumeIO& io) { io.FailSector(0); });
    EXPECT_EQ(unreadable.result, 1627u);
    // With no volume set, both ways of listing are refused: from the boot sector and from a
    // candidate.
    KNtfsFileSystem detached;
    EXPECT_EQ(detached.LoadFileSystem(-1), 87u);
    EXPECT_EQ(detached.LoadFileSystem(0), 87u);

}

// A volume of 4096-byte sectors (mkntfs -s 4096) has 4 KiB records: read in its own sectors (one per record) or
// in 512-byte ones (eight per record, each stride with its fixup), it lists its file; a volume of 512-byte sectors
// cannot be read in 4096-byte ones (its 1 KiB records are not whole sectors).
TEST(NtfsBootSector, LargeSectorsAreTakenInTheVolumesSectors)
{
    struct Case {
        const char* image;
        uint32_t volumeSectorBytes;
        uint32_t result;
        uint32_t sectorsPerCluster;
        uint32_t sectorsPerRecord;
    };
    const Case cases[] = {
        {"ntfs-4k.img", 4096, 0, 1, 1},
        {"ntfs-4k.img", 512, 0, 8, 8},
        {"ntfs.img", 4096, 87, 0, 0},
    };
    for (const Case& c : cases) {
        // The second argument is the sector size in which the fake volume presents the image. The
        // bytes of the image are the same in the first two cases; the sector numbers differ.
        auto io = FakeVolumeIO::FromFile(TestData(c.image), c.volumeSectorBytes);
        ASSERT_TRUE(io) << c.image;
        KNtfsFileSystem fs;
        fs.SetVolume(io.get());
        ASSERT_EQ(fs.LoadFileSystem(-1), c.result) << c.image << " " << c.volumeSectorBytes;
        // A refused volume has no geometry and no file to check.
        if (c.result != 0)
            continue;
        EXPECT_EQ(fs.GetSectorsPerCluster(), c.sectorsPerCluster) << c.volumeSectorBytes;
        EXPECT_EQ(fs.GetSectorsPerRecord(), c.sectorsPerRecord) << c.volumeSectorBytes;
        KNtfsFileNode& table = fs.GetNodeTable();
        // Without this flag the test would pass on a listing that lacks the file, because the
        // checks inside the loop would not run.
        bool found = false;
        for (int32_t i = 2; i < table.GetCount(); ++i) {
            const tagNtfsFileNode* node = table.GetNode(static_cast<uint32_t>(i));
            if (std::string(node->pName) != "big.bin")
                continue;
            found = true;
            EXPECT_EQ(node->u64Size, 100000u);
            // 100,000 bytes are 24 clusters of 4096 bytes and 1,696 bytes more, so the stream has
            // to end inside a cluster, at the size of the file.
            EXPECT_EQ(ReadStream(fs.OpenStream(node)), std::string(100000, 'x'));
        }
        EXPECT_TRUE(found) << c.volumeSectorBytes;
    }
}

TEST(NtfsMft, RecordsStraddlingOddRunsKeepTheirNumbers)
{
    SyntheticNtfs v = OddRunVolume();
    // Records 12 to 39 include both that straddle two runs, 12 and 28. Name and content carry the
    // record number, so a record joined from the wrong sectors, or numbered wrongly after a run's
    // odd end, shows up.
    for (uint32_t r = 12; r < 40; ++r)
        v.PutRecord(r, FileRecord(u"file" + plat::Utf8ToUtf16(std::to_string(r)), "content of " + std::to_string(r)));
    Listed l(v.Bytes());
    ASSERT_EQ(l.result, 0u);
    auto files = l.ByName();
    ASSERT_EQ(files.size(), 28u);
    for (uint32_t r = 12; r < 40; ++r) {
        std::string name = "file" + std::to_string(r);
        ASSERT_EQ(files.count(name), 1u) << name;
        EXPECT_EQ(files[name].u32Id, r) << name;
        EXPECT_EQ(ReadStream(l.fs->OpenStream(&files[name])), "content of " + std::to_string(r)) << name;
    }
    // Record 12 starts in the first run and ends in the second; 13 follows in the second run.
    EXPECT_EQ(l.fs->RecordToSector(12), 124u);
    EXPECT_EQ(l.fs->RecordToSector(13), 301u);
    // Sector 300 holds the second half of record 12: it is sector 25 of the $MFT, and 25 / 2 = 12.
    // The search therefore has to count sectors across runs, not records within one run.
    EXPECT_EQ(l.fs->SectorToRecord(300), 12u);
    EXPECT_EQ(l.fs->SectorToRecord(302), 13u);
    // Sector 99 lies just before the first run and belongs to no record; the largest 32-bit value
    // says so.
    EXPECT_EQ(l.fs->SectorToRecord(99), UINT32_MAX);
}

TEST(NtfsMft, RecordCountFollowsTheDataSizeAndTheVolume)
{
    SyntheticNtfs v = OddRunVolume();
    for (uint32_t r = 12; r < 40; ++r)
        v.PutRecord(r, FileRecord(u"f" + std::u16string(1, static_cast<char16_t>('a' + r - 12)), "x"));
    // The $MFT's data size now says 20 records, although its runs have room for 64 and records up
    // to 39 are written.
    v.SetMftRecord(20 * 1024);
    Listed l(v.Bytes());
    EXPECT_EQ(l.fs->GetRecordCount(), 20u);
    // Files are listed from record 12 on, so records 12 to 19 give 8 nodes beside the two fixed
    // ones; 20 to 39 lie past the data size.
    EXPECT_EQ(l.Count(), 2 + 8);

    // A $MFT of fewer than 13 records lists nothing but the root and "Lost Files".
    v.SetMftRecord(12 * 1024);
    EXPECT_EQ(Listed(v.Bytes()).Count(), 2);

    // Runs that claim more than the volume holds are bounded by the volume.
    SyntheticNtfs huge(8192, 1, {{100, 64}, {-1, 0xFFFFFFFF}}, 50);
    huge.PutRecord(12, FileRecord(u"a", "a"));
    Listed h(huge.Bytes());
    EXPECT_EQ(h.result, 0u);
    // The runs claim over two billion records. The bound is 8192 sectors at two per record, 4096
    // records, which keeps the time and memory of a listing in proportion to the volume.
    EXPECT_EQ(h.fs->GetRecordCount(), 8192u / 2);
}

TEST(NtfsMft, AnUnreadableSectorCostsOneRecordNotTheWindow)
{
    SyntheticNtfs v = OddRunVolume();
    // The names use code points from 0x100 on, so that 48 records get different letters and no two
    // fall together in the map.
    for (uint32_t r = 12; r < 60; ++r)
        v.PutRecord(r, FileRecord(u"f" + std::u16string(1, static_cast<char16_t>(0x100 + r)), "x"));
    // Maps a byte of the $MFT to a byte of the image. Record 40 begins at sector 80 of the $MFT;
    // the first three runs hold 57 sectors, so it is 23 into the run at 700, sector 723.
    uint64_t record40 = v.MftByte(40 * 1024) / 512;
    Listed l(v.Bytes(), [&](FakeVolumeIO& io) { io.FailSector(record40); });
    auto files = l.ByName();
    // Of the 48 records from 12 to 59 only number 40 is missing. A reader that dropped everything
    // it had asked for in the same read would lose its neighbours too.
    EXPECT_EQ(files.size(), 47u);
    for (const auto& [name, node] : files)
        EXPECT_NE(node.u32Id, 40u);
}

TEST(NtfsListing, FixedNodesAndTheRootsName)
{
    struct Case {
        std::string letter;
        std::string label;
        const char* name;
    };
    // Without a drive letter the name is made from the file system and the size, 8192 * 512 bytes
    // = 4.00MB. With one, the label follows in brackets unless it is empty.
    const Case cases[] = {{"", "", "(NTFS)4.00MB"}, {"C:", "Data", "C:\\(Data)"}, {"C:", "", "C:\\"}};
    for (const Case& c : cases) {
        SyntheticNtfs v = OddRunVolume();
        FakeVolumeIO io(v.Bytes());
        io.SetDriveLetter(c.letter);
        io.SetVolumeIndex(3);
        KNtfsFileSystem fs;
        // The label is not read from the volume here: the reader asks for the entry of the
        // volume's index. The lookup succeeds for 3 alone, the index set above, so a request for
        // another index would leave the label out.
        fs.SetVolumeEntryLookup([&](uint32_t index, tagVolumeInfo& entry) {
            entry.pVolumeIO = &io;
            entry.strLabel = c.label;
            return index == 3;
        });
        fs.SetVolume(&io);
        ASSERT_EQ(fs.LoadFileSystem(-1), 0u);
        const tagNtfsFileNode* root = fs.GetNodeTable().GetNode(0);
        const tagNtfsFileNode* lost = fs.GetNodeTable().GetNode(1);
        EXPECT_STREQ(root->pName, c.name);
        EXPECT_EQ(root->u16FieldMask, 0x85);
        EXPECT_EQ(root->u8State, 0x11);
        EXPECT_EQ(root->u16Attributes, 0x10);
        EXPECT_EQ(root->u32Id, 0u);
        EXPECT_STREQ(lost->pName, "Lost Files");
        EXPECT_EQ(lost->u16FieldMask, 0x85);
        EXPECT_EQ(lost->u8State, 0x18);
        // Ids 0 and 1 are free for the fixed nodes because the other nodes carry their record
        // number, and those begin at 12.
        EXPECT_EQ(lost->u32Id, 1u);
        EXPECT_EQ(lost->u32ParentId, 0u);
    }
}

TEST(NtfsListing, CancelKeepsWhatWasListed)
{
    SyntheticNtfs v = OddRunVolume();
    for (uint32_t r = 12; r < 40; ++r)
        v.PutRecord(r, FileRecord(u"f" + std::u16string(1, static_cast<char16_t>('a' + r - 12)), "x"));
    // The progress check comes once per record, so ten checks let records 12 to 21 through. They
    // stay in the table beside the two fixed nodes, and the listing still counts as done.
    EXPECT_EQ(NodesWhenCancelled(v.Bytes(), 10), 2 + 10);
}

TEST(NtfsListing, ALargeMftListsRecordByRecordInOrder)
{
    // 3,000 records (3 MiB of $MFT): enough to be read and parsed in batches on several threads.
    constexpr uint32_t kRecords = 3000;
    // One run of 6,000 sectors, two per record. Here the order and the threads are tested, not
    // records that straddle runs.
    SyntheticNtfs v(16384, 1, {{100, 2 * kRecords}}, 50);
    constexpr uint32_t kFolder = 2000;
    // The folder comes after many of its files, so the reader cannot judge their parent references
    // from the records it has listed so far.
    v.PutRecord(kFolder, FolderRecord(u"folder", kRoot, 0x0003, 3));
    // A file whose name lives in the next record, named by its attribute list: parsed in its turn.
    constexpr uint32_t kListed = 2500;
    for (uint32_t r = 12; r < kRecords; ++r) {
        // The folder's record is already written and must not be overwritten. The multiples of 97
        // get no file, which leaves gaps that must not shift the numbers of the records after
        // them.
        if (r == kFolder || r % 97 == 0)
            continue;
        // Files of an earlier use of the folder's record (sequence 2) lost their folder; those of the current one
        // (sequence 3) are in it.
        uint64_t parent = r % 5 == 0 ? Reference(kFolder, r % 2 == 0 ? 2 : 3) : kRoot;
        v.PutRecord(r, FileRecord(u"f" + plat::Utf8ToUtf16(std::to_string(r)), "x", parent));
    }
    // The first entry names the base record itself, the second sends the reader to record 2501 for
    // the file name. Both records were given plain files by the loop above, so they have to be
    // written after it.
    std::vector<uint8_t> list = ListEntry(0x10, 0, kListed, 0);
    const std::vector<uint8_t> nameEntry = ListEntry(0x30, 0, kListed + 1, 0);
    list.insert(list.end(), nameEntry.begin(), nameEntry.end());
    v.PutRecord(kListed, NtfsRecordBuilder()
                             .Resident(0x10, StandardInformation(kTime1, kTime2, 0x20))
                             .Resident(0x20, list)
                             .Bytes());
    // The base reference to record 2500 makes this an extension record, which is why 2501 is
    // missing from the expected numbers.
    v.PutRecord(kListed + 1, NtfsRecordBuilder(1024, 1, Reference(kListed, 1))
                                 .Resident(0x30, FileNameValue(kRoot, u"listed"))
                                 .Bytes());
    std::vector<uint32_t> expected;
    for (uint32_t r = 12; r < kRecords; ++r)
        if (r % 97 != 0 && r != 1500 && r != kListed + 1)
            expected.push_back(r);
    // Record 1500 begins at sector 3000 of the $MFT, sector 3100 of the volume. It costs one node
    // in the middle of the listing, where the batches before and after it must still join up.
    const uint64_t unreadable = v.MftByte(1500 * 1024) / 512;
    // Reads that take turns, and reads that run at once.
    for (bool concurrent : {false, true}) {
        SCOPED_TRACE(concurrent ? "concurrent reads" : "reads in turn");
        Listed l(v.Bytes(), [&](FakeVolumeIO& io) {
            io.FailSector(unreadable);
            io.KeepReadLog(!concurrent);
            io.AllowConcurrentReads(concurrent);
        });
        ASSERT_EQ(l.result, 0u);
        KNtfsFileNode& table = l.fs->GetNodeTable();
        ASSERT_EQ(table.GetCount(), static_cast<int32_t>(2 + expected.size()));
        // The nodes are compared by position, not by name: whichever batch is finished first, its
        // records have to enter the table in the order of their numbers.
        for (size_t i = 0; i < expected.size(); ++i) {
            const tagNtfsFileNode* node = table.GetNode(static_cast<uint32_t>(2 + i));
            const uint32_t r = expected[i];
            ASSERT_EQ(node->u32Id, r);
            if (r == kFolder || r == kListed) {
                EXPECT_STREQ(node->pName, r == kFolder ? "folder" : "listed");
                continue;
            }
            EXPECT_EQ(node->pName, "f" + std::to_string(r));
            // Files in the root expect 0. Of the multiples of five, the even ones carry the stale
            // sequence and go to "Lost Files", the odd ones to the folder: record 20 gives 1,
            // record 15 gives 2000.
            uint32_t parent = r % 5 != 0 ? 0u : r % 2 == 0 ? 1u : kFolder;
            EXPECT_EQ(node->u32ParentId, parent) << r;
        }

        // Cancelled part way, across several batches: the records before it are listed, none after.
        const auto before = static_cast<int32_t>(std::count_if(expected.begin(), expected.end(),
                                                               [](uint32_t r) { return r < 12 + 700; }));
        // Checks count record numbers, listed or not: 700 of them cover records 12 to 711. Seven
        // of these are multiples of 97, so 693 files and the two fixed nodes are expected, 695 in
        // all.
        EXPECT_EQ(NodesWhenCancelled(v.Bytes(), 700, concurrent), 2 + before);
    }
}

TEST(NtfsParse, WhichNameIsShown)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::u16string, uint8_t>> names;  // name, namespace
        const char* shown;                                      // null: not listed
    };
    // The second number is the namespace: 0 POSIX, 1 Win32, 2 DOS, 3 Win32 and DOS in one. Only
    // the first two names count. A DOS name gives way to a Win32 name after it, but not to a POSIX
    // one, so the third case keeps "DOS~1".
    const Case cases[] = {
        {"DOS first, Win32 second", {{u"LONGNA~1.TXT", 2}, {u"long name.txt", 1}}, "long name.txt"},
        {"Win32-and-DOS first", {{u"short.txt", 3}, {u"posix.txt", 0}}, "short.txt"},
        {"a third name is never looked at", {{u"DOS~1", 2}, {u"posix", 0}, {u"win32 third", 1}}, "DOS~1"},
        {"no name at all", {}, nullptr},
    };
    for (const Case& c : cases) {
        NtfsRecordBuilder r;
        r.Resident(0x10, StandardInformation(kTime1, kTime2, 0x20));
        // The order of the attributes in the record is the order of the table, and the choice
        // depends on it.
        for (const auto& [name, space] : c.names)
            r.Resident(0x30, FileNameValue(kRoot, name, space));
        r.Resident(0x80, {'x'});
        SyntheticNtfs v = OddRunVolume();
        v.PutRecord(12, r.Bytes());
        Listed l(v.Bytes());
        auto files = l.ByName();
        if (c.shown == nullptr) {
            EXPECT_TRUE(files.empty()) << c.what;
        } else {
            EXPECT_EQ(files.size(), 1u) << c.what;
            EXPECT_EQ(files.count(c.shown), 1u) << c.what;
        }
    }
}

TEST(NtfsParse, StateAttributesSizesAndTimes)
{
    // Each case is one record at number 12; the node it gives.
    struct Case {
        const char* what;
        NtfsRecordBuilder record;
        uint8_t state;
        uint16_t attributes;
        uint64_t size;
        uint64_t created;  // UTC
    };
    // Builds a record whose two sources disagree: $STANDARD_INFORMATION says it was created at
    // kTime1, $FILE_NAME at kTime2. The low 16 bits of the flags go to both; the folder bit
    // 0x10000000 fits only into $FILE_NAME.
    auto base = [](uint16_t flags, uint32_t nameFlags = 0x20, size_t siLength = 72) {
        NtfsRecordBuilder r(1024, flags);
        r.Resident(0x10, StandardInformation(kTime1, kTime2, nameFlags & 0xFFFF, siLength))
            .Resident(0x30, FileNameValue(kRoot, u"f", 1, nameFlags, kTime2, kTime2));
        return r;
    };
    std::vector<Case> cases;
    cases.push_back({"live resident", base(1).Resident(0x80, {1, 2, 3}), 0x11, 0x20, 3, kTime1});
    cases.push_back({"deleted", base(0).Resident(0x80, {1, 2, 3}), 0x13, 0x20, 3, kTime1});
    // The compressed flag on resident data leaves the attributes at 0x20. Only data stored in
    // clusters can be compressed, and the next case shows such data giving 0x60.
    cases.push_back({"resident data flagged compressed", base(1).Resident(0x80, {1, 2}, u"", 0x0001), 0x11, 0x20, 2,
                     kTime1});
    cases.push_back({"compressed and encrypted",
                     base(1, 0x820).NonResident(0x80, MappingPairs({{900, 2}}), 1000, 0, 0x4001, 4), 0x11, 0x60,
                     1000, kTime1});
    cases.push_back({"a folder keeps neither", base(3, 0x10004820), 0x11, 0x4030, 0, kTime1});
    // With 24 bytes the attribute is too short to be used, so the creation time falls back to the
    // one in $FILE_NAME, kTime2.
    cases.push_back({"a short $STANDARD_INFORMATION is not read", base(1, 0x20, 24).Resident(0x80, {1}), 0x11, 0x20,
                     1, kTime2});
    for (Case& c : cases) {
        SyntheticNtfs v = OddRunVolume();
        v.PutRecord(12, c.record.Bytes());
        Listed l(v.Bytes());
        auto files = l.ByName();
        ASSERT_EQ(files.count("f"), 1u) << c.what;
        const tagNtfsFileNode& n = files["f"];
        EXPECT_EQ(n.u8State, c.state) << c.what;
        EXPECT_EQ(n.u16Attributes, c.attributes) << c.what;
        EXPECT_EQ(n.u64Size, c.size) << c.what;
        EXPECT_EQ(n.u16FieldMask, 0x9F) << c.what;
        EXPECT_EQ(n.u32ParentId, 0u) << c.what;
        // The node holds local time. Converting it back lets the test pass in whatever time zone
        // it runs.
        EXPECT_EQ(plat::LocalFileTimeToFileTime(n.u64Created), c.created) << c.what;
    }
}

TEST(NtfsParse, NamesAndDataThroughAnAttributeList)
{
    const auto entry = ListEntry;
    std::vector<uint8_t> list;
    for (const auto& e : {entry(0x10, 0, 12, 0), entry(0x20, 0, 12, 1), entry(0x30, 0, 20, 0), entry(0x80, 0, 21, 0),
                          entry(0x80, 2, 22, 0)})
        list.insert(list.end(), e.begin(), e.end());
    std::vector<uint8_t> first(1024, 'A');
    std::vector<uint8_t> second(1024, 'B');
    // An extension record of base record base: one extent of $DATA, two clusters from cluster.
    auto extent = [](uint64_t base, int64_t cluster, uint64_t dataSize, uint64_t vcn) {
        return NtfsRecordBuilder(1024, 1, Reference(base, 1))
            .NonResident(0x80, MappingPairs({{cluster, 2}}), dataSize, vcn)
            .Bytes();
    };

    // The list may be stored in the record or in a cluster of its own; the same 160 bytes, five
    // entries of 32, have to give the same file both ways.
    for (bool resident : {true, false}) {
        SyntheticNtfs v = OddRunVolume();
        NtfsRecordBuilder base;
        base.Resident(0x10, StandardInformation(kTime1, kTime2, 0x20));
        if (resident) {
            base.Resident(0x20, list);
        } else {
            v.PutData(3000, list);
            base.NonResident(0x20, MappingPairs({{3000, 1}}), list.size());
        }
        v.PutRecord(12, base.Bytes());
        v.PutRecord(20, NtfsRecordBuilder(1024, 1, Reference(12, 1))
                            .Resident(0x30, FileNameValue(kRoot, u"listed.bin"))
                            .Bytes());
        // Two extents of $DATA, each in a record of its own; the second starts at cluster 2.
        v.PutRecord(21, extent(12, 2000, 2048, 0));
        // This extent has size 0 in its own header, yet the file must be 2048 bytes long: the size
        // is taken from the extent that starts at cluster 0.
        v.PutRecord(22, extent(12, 2500, 0, 2));
        v.PutData(2000, first);
        v.PutData(2500, second);
        Listed l(v.Bytes());
        auto files = l.ByName();
        ASSERT_EQ(files.size(), 1u) << resident;  // the extension records are no files of their own
        ASSERT_EQ(files.count("listed.bin"), 1u) << resident;
        EXPECT_EQ(files["listed.bin"].u64Size, 2048u);
        std::string bytes = ReadStream(l.fs->OpenStream(&files["listed.bin"]));
        EXPECT_EQ(bytes, std::string(1024, 'A') + std::string(1024, 'B')) << resident;
    }

    // A resident $DATA in an extension record.
    {
        SyntheticNtfs v = OddRunVolume();
        // The list names the $DATA alone. The two attributes it leaves out are in the base record
        // and must still be found there.
        v.PutRecord(12, NtfsRecordBuilder()
                            .Resident(0x10, StandardInformation(kTime1, kTime2, 0x20))
                            .Resident(0x20, entry(0x80, 0, 21, 0))
                            .Resident(0x30, FileNameValue(kRoot, u"small.txt"))
                            .Bytes());
        v.PutRecord(21, NtfsRecordBuilder(1024, 1, Reference(12, 1)).Resident(0x80, {'o', 'k'}).Bytes());
        Listed l(v.Bytes());
        auto files = l.ByName();
        ASSERT_EQ(files.count("small.txt"), 1u);
        EXPECT_EQ(files["small.txt"].u64Size, 2u);
        EXPECT_EQ(ReadStream(l.fs->OpenStream(&files["small.txt"])), "ok");
    }

    // An extension record that now belongs to another file is not taken: its extent reads as zeros and the
    // extents after it keep their place.
    std::vector<uint8_t> gapList;
    for (const auto& e : {entry(0x80, 0, 21, 0), entry(0x80, 2, 22, 0), entry(0x80, 4, 23, 0)})
        gapList.insert(gapList.end(), e.begin(), e.end());
    SyntheticNtfs v = OddRunVolume();
    v.PutRecord(12, NtfsRecordBuilder()
                        .Resident(0x10, StandardInformation(kTime1, kTime2, 0x20))
                        .Resident(0x20, gapList)
                        .Resident(0x30, FileNameValue(kRoot, u"gap.bin"))
                        .Bytes());
    v.PutRecord(21, extent(12, 2000, 3072, 0));
    // The base reference names record 13 although the list of record 12 points here. Without a
    // check of that reference, another file's data would end up in gap.bin.
    v.PutRecord(22, extent(13, 2200, 0, 2));
    v.PutRecord(23, extent(12, 2500, 0, 4));
    v.PutData(2000, first);
    // The foreign clusters are filled with X, so that reading them could not be mistaken for the
    // zeros expected in their place.
    v.PutData(2200, std::vector<uint8_t>(1024, 'X'));
    v.PutData(2500, second);
    Listed l(v.Bytes());
    auto files = l.ByName();
    ASSERT_EQ(files.count("gap.bin"), 1u);
    EXPECT_EQ(ReadStream(l.fs->OpenStream(&files["gap.bin"])),
              std::string(1024, 'A') + std::string(1024, '\0') + std::string(1024, 'B'));
    // Saved, the zeros are counted as unreadable, so that the save says what it could not do.
    const std::string target = ScratchFolder("ntfs-gap") + "/gap.bin";
    std::remove(target.c_str());
    // The save returns 0 although part of the file is missing; the count of unread sectors is what
    // tells the caller.
    EXPECT_EQ(l.fs->SaveFile(&files["gap.bin"], target), 0u);
    // The lost extent covers clusters 2 and 3 of the file, one sector each.
    EXPECT_EQ(l.fs->GetUnreadSectors(), 2u);
}

TEST(NtfsParse, AFileWhoseFolderRecordWasReusedGoesToLostFiles)
{
    SyntheticNtfs v = OddRunVolume();
    v.PutRecord(12, FolderRecord(u"now", kRoot, 0x0003, 3));       // in use, sequence 3
    v.PutRecord(13, FolderRecord(u"gone", kRoot, 0x0002, 5));      // deleted, sequence 5
    // The reference has sequence 2, but record 12 is now in its third use. The folder this file
    // was in no longer exists, and showing it under "now" would be wrong.
    v.PutRecord(14, FileRecord(u"stale.txt", "s", Reference(12, 2), 0));
    v.PutRecord(15, FileRecord(u"current.txt", "c", Reference(12, 3)));
    // NTFS raises the sequence when it frees a record. A reference with 4 to a deleted folder that
    // now has 5 therefore still means that folder, and the file stays in it.
    v.PutRecord(16, FileRecord(u"in-deleted.txt", "d", Reference(13, 4), 0));
    // Sequence 0 asks for no comparison, so the record number alone decides.
    v.PutRecord(17, FileRecord(u"no-sequence.txt", "n", Reference(12, 0)));
    Listed l(v.Bytes());
    auto files = l.ByName();
    EXPECT_EQ(files["stale.txt"].u32ParentId, 1u);
    EXPECT_EQ(files["current.txt"].u32ParentId, 12u);
    EXPECT_EQ(files["in-deleted.txt"].u32ParentId, 13u);
    EXPECT_EQ(files["no-sequence.txt"].u32ParentId, 12u);
}

TEST(NtfsNames, NamesThatCouldLeaveTheirFolderAreMadeSafe)
{
    struct Case {
        std::u16string in;
        const char* out;
    };
    // Only "." and ".." are replaced among the names made of dots, since they mean the folder
    // itself and its parent; "..." is an ordinary name and stays. The name with a zero character
    // needs its length given, or the string would end after "a".
    const Case cases[] = {
        {u"plain.txt", "plain.txt"}, {u"a/b", "a_b"},     {std::u16string(u"a\0b", 3), "a_b"},
        {u".", "_"},                 {u"..", "__"},       {u"", "_"},
        {u"...", "..."},             {u"\xD800x", "_x"},  {u"r\u00e9sum\u00e9", "r\xC3\xA9sum\xC3\xA9"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        PutUtf16(bytes, 0, c.in);
        std::string out;
        // The length counts UTF-16 units, not bytes. The call succeeds also where characters had
        // to be replaced, and for the empty name, whose buffer is empty.
        EXPECT_TRUE(KNtfsFileSystem::UnicodeToString(bytes.data(), static_cast<int32_t>(c.in.size()), out));
        EXPECT_EQ(out, c.out);
    }
}

// One changed size field must not make a file stream zeros without end: the stream stops where its run list
// (sparse runs included) ends, and the listing shows that size where the data size passes the allocated size.
TEST(NtfsSizes, ADamagedDataSizeIsBoundedByTheRunList)
{
    // The top bit of a 64-bit size: a single changed bit turns a small file into this one.
    const uint64_t kEightEiB = uint64_t{1} << 63;
    const uint64_t kVolumeBytes = 8192 * 512;
    // The listed size is checked against the allocated size, the stream against the clusters the
    // runs give. In the sparse case both are (1 + 1,048,576) * 512 bytes. In the last case the
    // allocated size gives no limit, so the stream delivers its one cluster and then at most 4 MiB
    // of zeros: 512 + 4,194,304 = 4,194,816 bytes.
    struct Case {
        const char* what;
        std::vector<std::pair<int64_t, uint64_t>> runs;
        uint64_t dataSize;
        uint64_t allocated;
        uint64_t listed;
        uint64_t streamed;  // UINT64_MAX: not streamed (larger than the volume)
    } cases[] = {
        {"sound", {{1000, 2}}, 700, 1024, 700, 700},
        {"8 EiB on one cluster", {{1000, 1}}, kEightEiB, 512, 512, 512},
        {"100 MiB on one cluster", {{1000, 1}}, 100 << 20, 512, 512, 512},
        {"sparse runs count: larger than the volume", {{1000, 1}, {-1, 1 << 20}}, kEightEiB, (1 + (1 << 20)) * 512ULL,
         (1 + (1 << 20)) * 512ULL, UINT64_MAX},
        {"allocated size damaged as well: zeros for the missing clusters stop at the volume's size", {{1000, 1}},
         kEightEiB, kEightEiB, kEightEiB, 512 + kVolumeBytes},
    };
    const std::string folder = ScratchFolder("ntfs-bounded-size");
    int n = 0;
    for (const Case& c : cases) {
        SyntheticNtfs v = OddRunVolume();
        std::vector<uint8_t> cluster(512, 'x');
        v.PutData(1000, cluster);
        v.PutData(1001, std::vector<uint8_t>(512, 'y'));
        NtfsRecordBuilder r;
        r.Resident(0x10, StandardInformation(kTime1, kTime2, 0x20))
            .Resident(0x30, FileNameValue(kRoot, u"big.bin"))
            .NonResident(0x80, MappingPairs(c.runs), c.dataSize);
        // Offset 40 of a non-resident attribute is its allocated size. The write goes to the
        // attribute added last, so $DATA has to stay at the end of the chain above.
        PutLe(r.Last(), 40, c.allocated, 8);
        v.PutRecord(12, r.Bytes());
        Listed l(v.Bytes());
        ASSERT_EQ(l.result, 0u) << c.what;
        const tagNtfsFileNode* node = nullptr;
        KNtfsFileNode& table = l.fs->GetNodeTable();
        for (int32_t i = 2; i < table.GetCount(); ++i)
            if (std::string(table.GetNode(static_cast<uint32_t>(i))->pName) == "big.bin")
                node = table.GetNode(static_cast<uint32_t>(i));
        ASSERT_NE(node, nullptr) << c.what;
        EXPECT_EQ(node->u64Size, c.listed) << c.what;
        // Reading this one would take more than 512 MiB; the listed size is enough to show that
        // sparse runs are counted.
        if (c.streamed == UINT64_MAX)
            continue;
        std::string bytes = ReadStream(l.fs->OpenStream(node));
        EXPECT_EQ(bytes.size(), c.streamed) << c.what;
        EXPECT_EQ(bytes.substr(0, 512), std::string(512, 'x')) << c.what;
        std::string target = folder + "/" + std::to_string(n++);
        EXPECT_EQ(l.fs->SaveFile(node, target), 0u) << c.what;
        // Saving has to stop at the same byte as the stream, or a damaged size could still fill
        // the target disk.
        EXPECT_EQ(ReadWholeFile(target), bytes) << c.what;
    }
}

TEST(NtfsRuns, MappingPairs)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> pairs;
        bool ok;
        std::vector<std::pair<uint64_t, uint32_t>> runs;  // first sector (all ones: sparse), sectors
    };
    constexpr uint64_t kSparse = tagStreamBlock::kSparse;
    // The low half of a header byte gives the bytes of the length, the high half those of the
    // offset. In the first case 0x21 reads length 4 and offset 0x0100 = 256; then 0xFE is -2,
    // which gives cluster 254. Clusters become sectors with 8 per cluster and a volume at 80: 254
    // * 8 + 80 = 2112.
    const Case cases[] = {
        {"two runs, the second before the first", {0x21, 4, 0x00, 0x01, 0x11, 2, 0xFE, 0}, true,
         {{256 * 8 + 80, 32}, {254 * 8 + 80, 16}}},
        {"a sparse run keeps the previous cluster", {0x11, 1, 10, 0x01, 3, 0x11, 1, 2, 0}, true,
         {{160, 8}, {kSparse, 24}, {176, 8}}},
        {"the first offset is never negative", {0x11, 1, 0x80, 0}, true, {{0x80 * 8 + 80, 8}}},
        {"no end marker: the length given ends it", {0x11, 1, 10}, true, {{160, 8}}},
        {"a 5-byte length", {0x05, 1, 2, 3, 4, 5, 0}, false, {}},
        {"a 5-byte offset", {0x51, 1, 1, 2, 3, 4, 5, 0}, false, {}},
        {"a pair cut short", {0x11, 1, 10, 0x21, 4}, false, {}},
        {"a cluster before the volume", {0x11, 1, 1, 0x11, 1, 0xFE, 0}, false, {}},
    };
    for (const Case& c : cases) {
        StreamVector runs;
        // The vector already holds a run, so the test sees that decoding replaces what was there.
        // A refused list has to leave it empty too, without the runs decoded before the bad pair.
        runs.AddRun(1, 1);
        bool ok = KNtfsFileSystem::DecodeDataRuns(LeReader(c.pairs.data(), c.pairs.size()), 8, 80, runs);
        EXPECT_EQ(ok, c.ok) << c.what;
        ASSERT_EQ(runs.size(), c.runs.size()) << c.what;
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].u64FirstSector, c.runs[i].first) << c.what;
            EXPECT_EQ(runs[i].u32SectorCount, c.runs[i].second) << c.what;
        }
    }
}

TEST(NtfsSavedState, RoundTripAndCandidateListing)
{
    SyntheticNtfs v = OddRunVolume();
    v.PutRecord(12, FolderRecord(u"dir"));
    v.PutRecord(13, FileRecord(u"a.txt", "alpha", Reference(12, 1)));
    v.PutRecord(28, FileRecord(u"straddling.txt", "beta"));
    Listed l(v.Bytes());
    ASSERT_EQ(l.result, 0u);
    // A candidate made by hand with the geometry of the volume and the runs just listed, so that
    // it can be listed after loading without a scan.
    tagNtfsFsInfo candidate;
    candidate.u16RecordSize = 222;
    candidate.nFsCode = 7;
    candidate.u16SectorsPerCluster = 1;
    candidate.u64SectorCount = 8192;
    candidate.u16SectorsPerRecord = 2;
    candidate.u16SectorsPerIndex = 8;
    candidate.Runs = l.fs->GetMftRuns();
    l.fs->GetCandidates().push_back(candidate);
    MemoryStorage saved;
    EXPECT_EQ(l.fs->Save(&saved), 1u);

    KNtfsFileSystem restored;
    MemoryStorage in(saved.Bytes());
    EXPECT_EQ(restored.Load(&in), 1u);
    // Saving the restored reader once more compares the whole state byte by byte, including what
    // no getter shows.
    MemoryStorage again;
    restored.Save(&again);
    // The same stream but for the read-ahead window (bytes 8 to 15), which names a cache that is gone.
    std::vector<uint8_t> expected = saved.Bytes();
    std::fill(expected.begin() + 8, expected.begin() + 16, 0);
    EXPECT_EQ(again.Bytes(), expected);
    // Each saved record holds the sector of its FILE record at offset 42, 0 for the root and "Lost Files".
    auto savedSector = [&](const std::string& name) {
        const std::vector<uint8_t>& b = saved.Bytes();
        auto at = std::search(b.begin(), b.end(), name.begin(), name.end());
        EXPECT_LE(at + static_cast<long>(name.size() + 50), b.end()) << name;
        uint64_t value = 0;
        // The offset counts from the end of the name. The sector takes 8 bytes, 42 to 49, which is
        // why the check above asks for 50 bytes after the name.
        LeReader(&*at, static_cast<uint64_t>(b.end() - at)).Get(name.size() + 42, value);
        return value;
    };
    EXPECT_EQ(savedSector("straddling.txt"), l.fs->RecordToSector(28));
    EXPECT_EQ(savedSector("a.txt"), l.fs->RecordToSector(13));
    EXPECT_EQ(savedSector("Lost Files"), 0u);
    // The volume is not part of the saved state; the caller has to set it again before anything
    // can be read.
    EXPECT_EQ(restored.GetVolume(), nullptr);
    FakeVolumeIO io(v.Bytes());
    // A size other than the 8192 sectors of the listing shows that the reader asks the volume it
    // now has, not the saved state.
    io.SetTotalSectors(9000);
    restored.SetVolume(&io);
    EXPECT_EQ(restored.GetVolumeTotalSectors(), 9000u);
    auto byName = [&](KNtfsFileSystem& fs, const char* name) -> const tagNtfsFileNode* {
        for (int32_t i = 0; i < fs.GetNodeTable().GetCount(); ++i)
            if (std::string(fs.GetNodeTable().GetNode(static_cast<uint32_t>(i))->pName) == name)
                return fs.GetNodeTable().GetNode(static_cast<uint32_t>(i));
        return nullptr;
    };
    // No listing has run in this reader yet. Record 28 lies in sectors 524 and 700, so the file
    // opens only if the saved runs and record size came back whole.
    EXPECT_EQ(ReadStream(restored.OpenStream(byName(restored, "straddling.txt"))), "beta");

    tagFsInfo info;
    uint32_t count = 0;
    EXPECT_TRUE(restored.GetFsInfoCount(&count));
    EXPECT_EQ(count, 1u);
    EXPECT_TRUE(restored.GetFsInfo(0, &info));
    EXPECT_EQ(info.u16RecordSize, 222u);
    // One past the last candidate, a negative index and a missing target are each refused.
    EXPECT_FALSE(restored.GetFsInfo(1, &info));
    EXPECT_FALSE(restored.GetFsInfo(-1, &info));
    EXPECT_FALSE(restored.GetFsInfo(0, nullptr));

    // The candidate's runs list the same records.
    ASSERT_EQ(restored.LoadFileSystem(0), 0u);
    // The size in the name comes from the candidate's 8192 sectors, not from the 9000 the volume
    // now reports.
    EXPECT_STREQ(restored.GetNodeTable().GetNode(0)->pName, "(NTFS)4.00MB");
    EXPECT_EQ(restored.GetNodeTable().GetCount(), l.Count());
    EXPECT_EQ(ReadStream(restored.OpenStream(byName(restored, "a.txt"))), "alpha");
    EXPECT_EQ(restored.LoadFileSystem(1), 87u);
}

// A full scan uses a geometry of its own: the listing made before it keeps its runs and its files still read.
TEST(NtfsSavedState, AFullScanLeavesTheListingAsItWas)
{
    SyntheticNtfs v = OddRunVolume();
    v.PutRecord(28, FileRecord(u"straddling.txt", "beta"));
    Listed l(v.Bytes());
    ASSERT_EQ(l.result, 0u);
    // A copy taken before the scan, to compare with the reader's runs after it.
    const StreamVector runs = l.fs->GetMftRuns();
    const uint32_t perRecord = l.fs->GetSectorsPerRecord();
    ASSERT_EQ(l.fs->Begin_ScanFS(), 0u);
    std::vector<uint8_t>& bytes = l.volume->Bytes();
    // The whole image is handed over as one chunk from sector 0, without a read through the
    // volume.
    EXPECT_EQ(l.fs->ScanFS(nullptr, 0, bytes.data(), static_cast<uint32_t>(bytes.size() / 512)), 0u);
    EXPECT_EQ(l.fs->End_ScanFS(), 0u);
    uint32_t candidates = 0;
    l.fs->GetFsInfoCount(&candidates);
    // The boot sector, the $MFT and its mirror all describe one volume and must end up as one
    // candidate.
    EXPECT_EQ(candidates, 1u);
    EXPECT_TRUE(l.fs->GetMftRuns().IsEqual(runs));
    EXPECT_EQ(l.fs->GetSectorsPerRecord(), perRecord);
    auto files = l.ByName();
    // Record 28 crosses two runs, so the read would fail or give other bytes if the scan had
    // replaced the runs or the record size.
    EXPECT_EQ(ReadStream(l.fs->OpenStream(&files["straddling.txt"])), "beta");
}

TEST(NtfsSavedState, DamagedStreamsAreRefused)
{
    SyntheticNtfs v = OddRunVolume();
    v.PutRecord(12, FileRecord(u"a.txt", "alpha"));
    Listed l(v.Bytes());
    tagNtfsFsInfo candidate;
    candidate.Runs = l.fs->GetMftRuns();
    l.fs->GetCandidates().push_back(candidate);
    MemoryStorage saved;
    l.fs->Save(&saved);
    const std::vector<uint8_t>& bytes = saved.Bytes();
    // Every cut of the stream loads without harm; only the whole stream loads in full.
    for (size_t cut = 0; cut < bytes.size(); cut += 7) {
        KNtfsFileSystem fs;
        MemoryStorage in(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
        // The cuts fall inside numbers, names and lists alike, and each must be reported with 0,
        // also the empty stream.
        EXPECT_EQ(fs.Load(&in), 0u) << cut;
    }
    // Counts far beyond what the stream holds allocate nothing ahead.
    std::vector<uint8_t> lying(bytes.begin(), bytes.begin() + 44);
    // The stream ends right after this count, so loading has to stop at the missing bytes.
    PutLe(lying, 44, 0xFFFFFFFF, 4);
    KNtfsFileSystem fs;
    MemoryStorage in(lying);
    EXPECT_EQ(fs.Load(&in), 0u);
    // A candidate whose geometry makes no sense is not listed; neither is anything read with it.
    std::vector<uint8_t> odd = bytes;
    PutLe(odd, 20, 0, 4);  // sectors per record 0
    MemoryStorage oddIn(odd);
    KNtfsFileSystem oddFs;
    // The stream itself is complete, so it loads. The impossible geometry is refused when it is
    // used, before a sector number is worked out from it.
    EXPECT_EQ(oddFs.Load(&oddIn), 1u);
    FakeVolumeIO io(v.Bytes());
    oddFs.SetVolume(&io);
    EXPECT_EQ(oddFs.OpenStream(oddFs.GetNodeTable().GetNode(2)), nullptr);
    // Candidate 0 does exist, so 87 is not about a wrong index: it was saved with runs but without
    // a geometry set.
    EXPECT_EQ(oddFs.LoadFileSystem(0), 87u);
}
