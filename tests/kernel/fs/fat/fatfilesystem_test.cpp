// The FAT reader: listings of real volumes against The Sleuth Kit, damaged FATs and directories, entry decoding,
// streams, saving and the saved state.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "fakevolumeio.h"
#include "fatlisting.h"
#include "kernel/fs/fat/kfatfilesystem.h"
#include "kernel/fs/kfilesystemmgr.h"
#include "kernel/fs/koutstream.h"
#include "kernel/fs/knodetree.h"
#include "memstorage.h"
#include "platform/textconv.h"
#include "platform/timeconv.h"
#include "testpaths.h"

using testsupport::AsTreeShowsIt;
using testsupport::DosText;
using testsupport::FakeVolumeIO;
using testsupport::FlsListing;
using testsupport::HarnessListing;
using testsupport::Keys;
using testsupport::Listed;
using testsupport::Split;
using testsupport::TreeListing;

namespace {

// ---- listings

// Every entry as "type deleted name size" (sizes of files only).
std::string NameKey(bool folder, bool deleted, const std::string& name, uint64_t size)
{
    return std::string(folder ? "d " : "f ") + (deleted ? "* " : "  ") + plat::AsciiLower(name) +
           (folder ? "" : " " + std::to_string(size));
}

std::vector<std::string> Names(const std::vector<Listed>& list)
{
    std::vector<std::string> keys;
    for (const Listed& e : list)
        keys.push_back(NameKey(e.folder, e.deleted, e.path.substr(e.path.rfind('/') + 1), e.size));
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The names of the node table's entries, but for those in a deleted folder whose first cluster is in use (The
// Sleuth Kit does not open such a folder; the reader does, when the cluster still begins with its "." entries).
std::vector<std::string> TableNames(KFatFileSystem& reader)
{
    KFatFileNode& table = reader.GetNodeTable();
    std::map<uint32_t, bool> opened;  // folder id -> The Sleuth Kit reads it
    for (int32_t i = 0; i < table.GetCount(); ++i) {
        const tagFatFileNode* r = table.GetNode(static_cast<uint32_t>(i));
        if (IsFolderRecord(r))
            opened[r->u32Id] = opened[r->u32Id] || (r->u8State & kStateDeleted) == 0 ||
                               reader.GetFatEntry(r->u32FirstCluster) == 0;
    }
    std::vector<std::string> keys;
    for (int32_t i = 2; i < table.GetCount(); ++i) {
        const tagFatFileNode* r = table.GetNode(static_cast<uint32_t>(i));
        if (opened[r->u32ParentId])
            keys.push_back(NameKey(IsFolderRecord(r), (r->u8State & kStateDeleted) != 0, r->pName, r->u64Size));
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

// A reader over an image file, listed and built into a tree.
struct Opened {
    std::unique_ptr<FakeVolumeIO> volume;
    KFatFileSystem reader;
    KNodeTree tree;
    uint32_t loaded = ~0u;

    explicit Opened(std::unique_ptr<FakeVolumeIO> v) : volume(std::move(v))
    {
        reader.SetVolume(volume.get());
        loaded = reader.LoadFileSystem(-1);
        if (loaded == 0)
            reader.BuildFileTree(&tree);
    }
    static std::unique_ptr<Opened> FromFile(const std::string& path)
    {
        auto v = FakeVolumeIO::FromFile(path);
        return v == nullptr ? nullptr : std::make_unique<Opened>(std::move(v));
    }
};

std::string StreamBytes(IOutStream* stream)
{
    std::string bytes;
    if (stream == nullptr)
        return bytes;
    uint64_t size = 0;
    stream->GetSize(&size);
    bytes.resize(size);
    uint64_t done = 0;
    stream->Read(bytes.data(), size, &done);
    bytes.resize(done);
    return bytes;
}

std::string ReaderBytes(KFatFileSystem& reader, const tagFileNode* record)
{
    std::unique_ptr<IOutStream> stream(reader.OpenStream(record));
    return StreamBytes(stream.get());
}

// ---- The Sleuth Kit as the oracle

struct OracleCase {
    const char* image;
    bool shared;            // one of the real images of others
    int contentsCompared;   // files at least whose contents are compared
    bool folderLoop = false;  // folders that hold each other
};

class FatOracleTest : public ::testing::TestWithParam<OracleCase> {};

TEST_P(FatOracleTest, ListingAndContentsMatchTheSleuthKit)
{
    const OracleCase& c = GetParam();
    std::string path = c.shared ? testsupport::CommittedFixture(std::string("fs-images/") + c.image)
                                : testsupport::TestData(c.image);
    ASSERT_FALSE(path.empty());
    auto opened = Opened::FromFile(path);
    ASSERT_NE(opened, nullptr) << path;
    ASSERT_EQ(opened->loaded, 0u);

    // The harness lists the tree: files with data and the folders above them.
    std::vector<Listed> theirs = FlsListing(path);
    ASSERT_FALSE(theirs.empty());
    std::vector<Listed> ours = HarnessListing("ls --image '" + path + "'");
    EXPECT_EQ(Keys(ours), Keys(AsTreeShowsIt(theirs)));

    // The node table holds the entries that the tree leaves out too (empty files and folders): the same names,
    // each as often. Where folders form a loop, The Sleuth Kit reads a folder once more than the reader, which
    // reads each cluster once: there only the names are compared.
    std::vector<std::string> tableNames = TableNames(opened->reader);
    std::vector<std::string> names = Names(theirs);
    if (c.folderLoop) {
        tableNames.erase(std::unique(tableNames.begin(), tableNames.end()), tableNames.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
    }
    EXPECT_EQ(tableNames, names);

    // Contents through the harness's cat: every file whose path names one entry on both sides and that is the
    // first file of the listing with its id (the one cat takes). A deleted file is compared when its clusters are
    // all free still (icat -r passes over clusters in use, the reader follows them).
    std::map<std::string, std::vector<const Listed*>> byPath;
    for (const Listed& e : theirs)
        byPath[e.path].push_back(&e);
    std::map<uint64_t, const Listed*> firstWithId;
    for (const Listed& e : ours)
        if (!e.folder)
            firstWithId.emplace(e.inode, &e);
    KFatFileSystem& reader = opened->reader;
    const uint64_t clusterBytes = uint64_t{reader.GetSectorsPerCluster()} * 512;
    auto free = [&](const Listed& e) {
        for (uint64_t i = 0; i < (e.size + clusterBytes - 1) / clusterBytes; ++i)
            if (reader.GetFatEntry(static_cast<uint32_t>(e.inode + i)) != 0)
                return false;
        return true;
    };
    int compared = 0;
    for (const Listed& e : ours) {
        auto it = byPath.find(e.path);
        if (e.folder || it == byPath.end() || it->second.size() != 1 || firstWithId[e.inode] != &e ||
            (e.deleted && !free(e)))
            continue;
        std::string expected = testsupport::RunCommand(std::string(e.deleted ? "icat -r '" : "icat '") + path +
                                                       "' " + std::to_string(it->second[0]->inode));
        std::string actual = testsupport::RunCommand("'" VARDAMO_HARNESS "' cat --image '" + path + "' " +
                                                     std::to_string(e.inode) + " 2>/dev/null");
        EXPECT_EQ(actual.size(), expected.size()) << e.path;
        EXPECT_TRUE(actual == expected) << e.path;
        ++compared;
    }
    EXPECT_GE(compared, c.contentsCompared);
}

INSTANTIATE_TEST_SUITE_P(
    Images, FatOracleTest,
    ::testing::Values(OracleCase{"fat12-tree.img", false, 14}, OracleCase{"fat16-tree.img", false, 14},
                      OracleCase{"fat32-tree.img", false, 14}, OracleCase{"fat16-files.img", false, 13},
                      OracleCase{"fat12-fragmented.img", false, 2}, OracleCase{"fat12.raw.gz", true, 1},
                      OracleCase{"fat16.raw.gz", true, 1}, OracleCase{"fat_deleted_dir.raw.gz", true, 0},
                      OracleCase{"fat_lfn_test.raw.gz", true, 1}, OracleCase{"fat_dir.raw.gz", true, 0},
                      OracleCase{"fat_noloop.raw.gz", true, 0}, OracleCase{"fat_unusual_cluster.raw.gz", true, 1},
                      OracleCase{"fat32_loop.raw.gz", true, 2, true}),
    [](const ::testing::TestParamInfo<OracleCase>& param) {
        std::string name = param.param.image;
        name = name.substr(0, name.find('.'));
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// ---- images changed in memory

std::vector<uint8_t> ImageBytes(const std::string& name)
{
    std::string bytes = testsupport::ReadWholeFile(testsupport::TestData(name));
    return {bytes.begin(), bytes.end()};
}

// The byte offset of the first 32-byte-aligned directory entry with this 11-byte short name and attribute byte.
size_t FindEntry(const std::vector<uint8_t>& bytes, const char* name11, uint8_t attributes)
{
    for (size_t at = 0; at + 32 <= bytes.size(); at += 32)
        if (std::memcmp(&bytes[at], name11, 11) == 0 && bytes[at + 11] == attributes)
            return at;
    ADD_FAILURE() << "no entry " << name11;
    return 0;
}

void PutU16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    PutU16(b, at, static_cast<uint16_t>(v));
    PutU16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

uint16_t GetU16(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// The layout of an image, as the reader finds it.
struct Layout {
    uint64_t firstFat = 0, secondFat = 0, dataStart = 0;
    uint32_t spc = 0, fatSectors = 0;
    explicit Layout(const std::vector<uint8_t>& bytes)
    {
        FakeVolumeIO volume(bytes);
        KFatFileSystem reader;
        reader.SetVolume(&volume);
        EXPECT_EQ(reader.LoadFileSystem(-1), 0u);
        firstFat = reader.GetFirstFatSector();
        secondFat = reader.GetSecondFatSector();
        dataStart = reader.GetDataStart();
        spc = reader.GetSectorsPerCluster();
        fatSectors = reader.GetFatSectors();
    }
    size_t Fat16Entry(int copy, uint32_t cluster) const
    {
        return static_cast<size_t>((copy == 1 ? firstFat : secondFat) * 512 + cluster * 2);
    }
};

std::vector<std::string> TreeKeys(const std::vector<uint8_t>& bytes)
{
    Opened opened(std::make_unique<FakeVolumeIO>(bytes));
    EXPECT_EQ(opened.loaded, 0u);
    return Keys(TreeListing(opened.tree));
}

// The FAT's first entry carries the media byte: F0 (standard floppies) and F8 to FF are taken, others refused.
TEST(FatReader, FatMediaBytes)
{
    const std::vector<uint8_t> clean = ImageBytes("fat12-f0.img");
    const Layout layout(clean);
    ASSERT_EQ(clean[layout.firstFat * 512], 0xF0);
    for (const int media : {0xF0, 0xF8, 0xF9, 0xFD, 0xFF, 0xF1, 0xF7, 0x00, 0x80}) {
        SCOPED_TRACE(media);
        std::vector<uint8_t> bytes = clean;
        bytes[layout.firstFat * 512] = static_cast<uint8_t>(media);
        bytes[layout.secondFat * 512] = static_cast<uint8_t>(media);
        Opened opened(std::make_unique<FakeVolumeIO>(bytes));
        const bool accepted = media == 0xF0 || media >= 0xF8;
        EXPECT_EQ(opened.loaded, accepted ? 0u : 87u);
        if (accepted) {
            const std::vector<std::string> keys = Keys(TreeListing(opened.tree));
            ASSERT_EQ(keys.size(), 1u);
            EXPECT_EQ(keys[0], "f   one.txt 1 2015-06-15 13:45:30");
        }
    }
}

// A first FAT copy that is cross-linked, loops or cannot be read gives way to the second; with both damaged the
// volume is refused.
TEST(FatReader, DamagedFirstFatFallsBackToTheSecond)
{
    const std::vector<uint8_t> clean = ImageBytes("fat16-tree.img");
    const Layout layout(clean);
    const std::vector<std::string> expected = TreeKeys(clean);
    // KEEP.BIN's chain and ONE.TXT's cluster, from their entries.
    const uint16_t keep = GetU16(clean, FindEntry(clean, "KEEP    BIN", 0x20) + 26);
    const uint16_t one = GetU16(clean, FindEntry(clean, "ONE     TXT", 0x20) + 26);
    ASSERT_NE(GetU16(clean, layout.Fat16Entry(1, keep)), 0xFFFF);  // KEEP.BIN has more than one cluster

    struct Damage {
        const char* what;
        void (*apply)(std::vector<uint8_t>&, const Layout&, uint16_t keep, uint16_t one, int copy);
    };
    const Damage damages[] = {
        {"cross-link", [](std::vector<uint8_t>& b, const Layout& l, uint16_t k, uint16_t o, int copy) {
             PutU16(b, l.Fat16Entry(copy, o), GetU16(b, l.Fat16Entry(copy, k)));  // ONE.TXT leads into KEEP.BIN
         }},
        {"loop", [](std::vector<uint8_t>& b, const Layout& l, uint16_t k, uint16_t, int copy) {
             uint16_t second = GetU16(b, l.Fat16Entry(copy, k));
             PutU16(b, l.Fat16Entry(copy, second), k);  // KEEP.BIN's second cluster leads back to its first
         }},
        {"self-link", [](std::vector<uint8_t>& b, const Layout& l, uint16_t, uint16_t o, int copy) {
             PutU16(b, l.Fat16Entry(copy, o), o);
         }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        std::vector<uint8_t> bytes = clean;
        d.apply(bytes, layout, keep, one, 1);
        Opened first(std::make_unique<FakeVolumeIO>(bytes));
        EXPECT_EQ(first.loaded, 0u);
        EXPECT_EQ(first.reader.GetFatCopyInUse(), 2u);
        EXPECT_EQ(Keys(TreeListing(first.tree)), expected);
        d.apply(bytes, layout, keep, one, 2);
        EXPECT_EQ(Opened(std::make_unique<FakeVolumeIO>(bytes)).loaded, 87u);
    }

    // An unreadable sector of the first copy: the second copy is read instead.
    auto volume = std::make_unique<FakeVolumeIO>(clean);
    volume->FailSector(layout.firstFat + 1);
    Opened unreadable(std::move(volume));
    EXPECT_EQ(unreadable.loaded, 0u);
    EXPECT_EQ(unreadable.reader.GetFatCopyInUse(), 2u);
    EXPECT_EQ(Keys(TreeListing(unreadable.tree)), expected);
}

// A cross-link check that walks each chain once: a FAT32 of a million clusters in one chain laid out backwards
// (each cluster leads to the one before it) is checked at once, where walking every chain suffix anew would not
// finish.
TEST(FatReader, LongBackwardChainIsCheckedInLinearTime)
{
    constexpr uint32_t kClusters = 1000000;
    constexpr uint32_t kReserved = 32;
    // The FAT is declared twice as long as the clusters need: only what they need is loaded.
    constexpr uint32_t kNeededFatSectors = ((kClusters + 2) * 4 + 511) / 512;
    constexpr uint32_t kFatSectors = 2 * kNeededFatSectors;
    std::vector<uint8_t> bytes((kReserved + kFatSectors) * 512, 0);
    uint8_t* boot = bytes.data();
    std::memcpy(boot + 82, "FAT32   ", 8);
    PutU16(bytes, 11, 512);
    boot[13] = 1;
    PutU16(bytes, 14, kReserved);
    boot[16] = 1;
    const uint32_t total = kReserved + kFatSectors + kClusters;
    PutU32(bytes, 32, total);
    PutU32(bytes, 36, kFatSectors);
    PutU32(bytes, 44, 2);
    const size_t fat = kReserved * 512;
    PutU32(bytes, fat, 0x0FFFFFF8);
    PutU32(bytes, fat + 4, 0x0FFFFFFF);
    PutU32(bytes, fat + 8, 0x0FFFFFFF);  // the root folder, cluster 2
    PutU32(bytes, fat + 12, 0x0FFFFFFF);
    for (uint32_t c = 4; c < kClusters + 2; ++c)
        PutU32(bytes, fat + c * 4, c - 1);
    FakeVolumeIO volume(bytes);
    volume.SetTotalSectors(total);
    KFatFileSystem reader;
    reader.SetVolume(&volume);
    EXPECT_EQ(reader.LoadFileSystem(-1), 0u);
    EXPECT_EQ(reader.GetFatCopyInUse(), 1u);
    EXPECT_EQ(reader.GetClusterLimit(), kClusters + 2);
    EXPECT_EQ(reader.CountUsedClusters(), kClusters);
    EXPECT_EQ(reader.GetFat().size(), kNeededFatSectors * 512u);
}

// The boot sector's own sector size and the volume's: a file system of 4096-byte sectors is read by 4096-byte or by
// 512-byte volume sectors alike (its fields scaled); one of 512-byte sectors cannot be read by 4096-byte sectors.
TEST(FatReader, FileSystemSectorSizeAndVolumeSectorSize)
{
    struct Case {
        const char* image;
        uint32_t volumeSector;
        uint32_t result;
        uint32_t sectorsPerCluster;  // in volume sectors
    };
    const Case cases[] = {
        {"fat16-4k.img", 4096, 0, 1},
        {"fat16-4k.img", 512, 0, 8},
        {"fat16-tree.img", 4096, 87, 0},
        {"fat16-tree.img", 1024, 87, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.image) + " " + std::to_string(c.volumeSector));
        auto volume = FakeVolumeIO::FromFile(testsupport::TestData(c.image), c.volumeSector);
        KFatFileSystem reader;
        reader.SetVolume(volume.get());
        EXPECT_EQ(reader.LoadFileSystem(-1), c.result);
        EXPECT_EQ(reader.GetSectorsPerCluster(), c.sectorsPerCluster);
        if (c.result == 0) {
            EXPECT_EQ(reader.GetFatCopyInUse(), 1u);
            EXPECT_EQ(reader.GetFat().size() % c.volumeSector, 0u);
        }
    }
}

// Folders whose first cluster is 0, or that lead back to a folder above them, end the listing: no sector before
// the clusters is read as a folder, and no folder is read twice.
TEST(FatReader, FolderLoopsAndFoldersAtClusterZeroTerminate)
{
    std::vector<uint8_t> bytes = ImageBytes("fat16-tree.img");
    const Layout layout(bytes);
    const size_t documents = FindEntry(bytes, "DOCUME~1   ", 0x10);
    const uint16_t documentsCluster = GetU16(bytes, documents + 26);
    PutU16(bytes, FindEntry(bytes, "MEDIA      ", 0x10) + 26, 0);
    // The entry of 2015 inside Reports points back at Documents.
    PutU16(bytes, FindEntry(bytes, "2015       ", 0x10) + 26, documentsCluster);
    auto volume = std::make_unique<FakeVolumeIO>(bytes);
    FakeVolumeIO* v = volume.get();
    Opened opened(std::move(volume));
    ASSERT_EQ(opened.loaded, 0u);
    // Before the clusters only the boot sector, the first FAT and the root folder (in one read) are read.
    const uint64_t root = opened.reader.GetRootDirSector();
    std::map<uint64_t, int> reads;
    for (const FakeVolumeIO::Read& r : v->Reads()) {
        if (r.first >= layout.dataStart)
            EXPECT_EQ(++reads[r.first], 1) << "sector " << r.first << " read twice";
        else
            EXPECT_TRUE(r.first == 0 || (r.first >= layout.firstFat && r.first < layout.secondFat) ||
                        (r.first == root && r.count == opened.reader.GetRootDirSectors()))
                << "sector " << r.first << " count " << r.count;
    }
    std::vector<Listed> listed = TreeListing(opened.tree);
    auto has = [&](const std::string& path) {
        return std::any_of(listed.begin(), listed.end(), [&](const Listed& e) { return e.path == path; });
    };
    EXPECT_TRUE(has("documents/reports/exactly one sector.bin"));
    EXPECT_FALSE(has("media/tail.bin"));
    EXPECT_TRUE(has("keep.bin"));
}

TEST(FatReader, SharedFolderLoopIsListedOnceWithEachFolderReadOnce)
{
    std::string path = testsupport::CommittedFixture("fs-images/fat32_loop.raw.gz");
    ASSERT_FALSE(path.empty());
    auto volume = FakeVolumeIO::FromFile(path);
    FakeVolumeIO* v = volume.get();
    Opened opened(std::move(volume));
    ASSERT_EQ(opened.loaded, 0u);
    std::map<uint64_t, int> reads;
    for (const FakeVolumeIO::Read& r : v->Reads())
        EXPECT_EQ(++reads[r.first], 1) << "sector " << r.first << " read twice";
}

// ---- entry decoding

using Entry = std::array<uint8_t, 32>;
constexpr uint16_t kDate = (35 << 9) | (6 << 5) | 15;  // 2015-06-15
constexpr uint16_t kTime = (13 << 11) | (45 << 5) | 15;  // 13:45:30

Entry Short(const char* name11, uint32_t cluster = 100, uint32_t size = 10, uint8_t attributes = 0x20)
{
    Entry e{};
    std::memcpy(e.data(), name11, 11);
    e[11] = attributes;
    auto put16 = [&](size_t at, uint16_t v) {
        e[at] = static_cast<uint8_t>(v);
        e[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    put16(14, kTime);
    put16(16, kDate);
    put16(20, static_cast<uint16_t>(cluster >> 16));
    put16(22, kTime);
    put16(24, kDate);
    put16(26, static_cast<uint16_t>(cluster));
    put16(28, static_cast<uint16_t>(size));
    put16(30, static_cast<uint16_t>(size >> 16));
    return e;
}

Entry Deleted(Entry e)
{
    e[0] = 0xE5;
    return e;
}

// The long-name entries of a name, in the order they stand on disk (the last part first).
std::vector<Entry> Lfns(const std::u16string& name, bool deleted = false)
{
    static const uint8_t offsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    std::u16string units = name;
    if (units.size() % 13 != 0)
        units.push_back(u'\0');
    while (units.size() % 13 != 0)
        units.push_back(u'\xFFFF');
    const size_t parts = units.size() / 13;
    std::vector<Entry> out;
    for (size_t p = parts; p-- > 0;) {
        Entry e{};
        e[0] = deleted ? 0xE5 : static_cast<uint8_t>((p + 1) | (p + 1 == parts ? 0x40 : 0));
        e[11] = 0x0F;
        for (int i = 0; i < 13; ++i) {
            e[offsets[i]] = static_cast<uint8_t>(units[p * 13 + i]);
            e[offsets[i] + 1] = static_cast<uint8_t>(units[p * 13 + i] >> 8);
        }
        out.push_back(e);
    }
    return out;
}

std::vector<Entry> Join(std::vector<Entry> a, const std::vector<Entry>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(FatReader, EntriesDecodeToNodes)
{
    auto opened = Opened::FromFile(testsupport::TestData("fat16-tree.img"));
    ASSERT_EQ(opened->loaded, 0u);
    KFatFileSystem& reader = opened->reader;
    const uint32_t limit = reader.GetClusterLimit();
    Entry zero{};
    Entry endMark = Short("GONE    TXT");
    endMark[0] = 0;
    const std::u16string unpaired{u'x', char16_t(0xD800), u'y', char16_t(0xDC00), u'z', char16_t(0xD800)};
    // 20 entries of 13 units: 1 + 259 x 3 bytes, cut after the last whole character within 765 bytes.
    const std::u16string longest = u"a" + std::u16string(259, u'\u6587');
    std::string longestCut = "a";
    for (int i = 0; i < 254; ++i)
        longestCut += "\xE6\x96\x87";
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"deleted short name", {Deleted(Short("TEST    TXT"))}, {"_EST.TXT"}},
        {"deleted with its long name", Join(Lfns(u"Test file.txt", true), {Deleted(Short("TESTFI~1TXT"))}),
         {"Test file.txt"}},
        {"a deleted run, then a live run", Join(Join(Lfns(u"Old name of it.txt", true), Lfns(u"New.txt")),
                                               {Short("NEW     TXT")}),
         {"New.txt"}},
        {"long name of exactly 26 units", Join(Lfns(u"twenty-six units of name!!"), {Short("TWENTY~1   ")}),
         {"twenty-six units of name!!"}},
        {"not ASCII", Join(Lfns(u"Grüße €.txt"), {Short("GRE~1   TXT")}), {"Grüße €.txt"}},
        {"entries behind a first byte 0", {zero, endMark, Short("AFTER   TXT")}, {"AFTER.TXT"}},
        {"first byte 0x05", {Short("\x05" "BC     TXT")}, {}},
        {"blank inside the name", {Short("AB CD   TXT")}, {}},
        {"volume label", {Short("LABEL      ", 0, 0, 0x08)}, {}},
        {"cluster beyond the volume", {Short("FAR     BIN", limit)}, {}},
        {"size beyond the volume", {Short("HUGE    BIN", 100, 0xFFFFFFF8u)}, {}},
        {"cluster 0 with data", {Short("NODATA  BIN", 0, 5)}, {}},
        {"\".\" as a long name", Join(Lfns(u"."), {Short("DOT     TXT")}), {"DOT.TXT"}},
        {"\"..\" as a long name", Join(Lfns(u".."), {Short("DOTDOT  TXT")}), {"DOTDOT.TXT"}},
        {"slash in a long name", Join(Lfns(u"a/b"), {Short("AB      TXT")}), {"AB.TXT"}},
        {"code page 437 short name", {Short("\x81" "BER    TXT")}, {"\xC3\xBC" "BER.TXT"}},
        {"no extension", {Short("README     ")}, {"README"}},
        {"a character of two units across two entries", Join(Lfns(u"twelve units\U0001F600.txt"), {Short("TWELVE~1TXT")}),
         {"twelve units\xF0\x9F\x98\x80.txt"}},
        {"unpaired surrogates", Join(Lfns(unpaired), {Short("XYZ     TXT")}), {"x_y_z_"}},
        {"the longest name", Join(Lfns(longest), {Short("A~1     TXT")}), {longestCut}},
        {"a short name after the longest", Join(Lfns(longest), {Short("A~1     TXT"), Short("B       TXT")}),
         {longestCut, "B.TXT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KFatFileNode& table = reader.GetNodeTable();
        const int32_t before = table.GetCount();
        tagFatFileNode* added = nullptr;
        for (const Entry& e : c.entries)
            ASSERT_TRUE(reader.DecodeEntry(e.data(), 77, added));
        std::vector<std::string> names;
        for (int32_t i = before; i < table.GetCount(); ++i)
            names.push_back(table.GetNode(static_cast<uint32_t>(i))->pName);
        EXPECT_EQ(names, c.names);
    }

    // The fields of a decoded entry.
    tagFatFileNode* node = nullptr;
    ASSERT_TRUE(reader.DecodeEntry(Deleted(Short("TEST    TXT", 0x12345 % limit, 1234)).data(), 77, node));
    ASSERT_NE(node, nullptr);
    uint64_t stamp = 0;
    ASSERT_TRUE(plat::DosDateTimeToFileTime(kDate, kTime, stamp));
    EXPECT_EQ(node->u16FieldMask, 0x9F);
    EXPECT_EQ(node->u8State, kStateFatEntry | kStateDeleted | kStateLocalTimes);
    EXPECT_EQ(node->u32Id, 0x12345 % limit);
    EXPECT_EQ(node->u32FirstCluster, 0x12345 % limit);
    EXPECT_EQ(node->u32ParentId, 77u);
    EXPECT_EQ(node->u64Size, 1234u);
    EXPECT_EQ(node->u16Attributes, 0x20);
    EXPECT_EQ(node->u64Created, stamp);
    EXPECT_EQ(node->u64Modified, stamp);
    // A creation stamp that is not a date leaves the creation time 0.
    Entry undated = Short("UNDATED TXT");
    undated[16] = undated[17] = 0;
    ASSERT_TRUE(reader.DecodeEntry(undated.data(), 77, node));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->u64Created, 0u);
    EXPECT_EQ(node->u64Modified, stamp);
    // Entries of many different stamps, each met again later, keep their own times.
    for (int round = 0; round < 2; ++round) {
        for (uint16_t day = 1; day <= 9; ++day) {
            Entry dated = Short("DATED   TXT");
            const uint16_t date = static_cast<uint16_t>((kDate & ~0x1F) | day);
            dated[16] = dated[24] = static_cast<uint8_t>(date);
            dated[17] = dated[25] = static_cast<uint8_t>(date >> 8);
            ASSERT_TRUE(reader.DecodeEntry(dated.data(), 77, node));
            ASSERT_NE(node, nullptr);
            ASSERT_TRUE(plat::DosDateTimeToFileTime(date, kTime, stamp));
            EXPECT_EQ(node->u64Created, stamp) << day;
            EXPECT_EQ(node->u64Modified, stamp) << day;
        }
    }
}

// A folder may hold 65,536 entries: on 512-byte clusters that is 4,096 clusters, and all of them are read. Here
// 1,200 one-sector clusters (more than the 1,000 a folder is read for at least), chained in runs of 100 that the
// chain takes last run first. It is read whole, each run in one read; a sector that cannot be read
// ends the folder where the chain reaches it, after the clusters before it.
TEST(FatReader, LargeFolderIsReadWholeInRunsUpToAnUnreadableSector)
{
    std::vector<uint8_t> bytes = ImageBytes("fat32-tree.img");
    const Layout layout(bytes);
    ASSERT_EQ(layout.spc, 1u);
    constexpr uint32_t kFirst = 5000;
    constexpr uint32_t kRun = 100;
    constexpr uint32_t kRuns = 12;
    constexpr uint32_t kClusters = kRun * kRuns;
    // The cluster at place i of the chain.
    auto nth = [](uint32_t i) { return kFirst + (kRuns - 1 - i / kRun) * kRun + i % kRun; };
    auto setFat = [&](uint32_t c, uint32_t v) {
        for (uint64_t fat : {layout.firstFat, layout.secondFat})
            PutU32(bytes, static_cast<size_t>(fat * 512 + c * 4), v);
    };
    for (uint32_t i = 0; i < kClusters; ++i) {
        setFat(nth(i), i + 1 < kClusters ? nth(i + 1) : 0x0FFFFFFF);
        uint8_t* cluster = &bytes[static_cast<size_t>((layout.dataStart + nth(i) - 2) * 512)];
        for (uint32_t k = 0; k < 16; ++k) {
            char name[16];
            std::snprintf(name, sizeof name, "F%07uTXT", (i * 16 + k) % 10000000);
            Entry e = Short(name, 0, 0);
            std::memcpy(cluster + k * 32, e.data(), 32);
        }
        if (i == 0) {
            std::memcpy(cluster, Short(".          ", nth(0), 0, 0x10).data(), 32);
            std::memcpy(cluster + 32, Short("..         ", 0, 0, 0x10).data(), 32);
        }
    }
    // Its entry takes the place of ONE.TXT in the root.
    std::memcpy(&bytes[FindEntry(bytes, "ONE     TXT", 0x20)], Short("BIGDIR     ", nth(0), 0, 0x10).data(), 32);
    const uint64_t folderStart = layout.dataStart + kFirst - 2;
    for (const uint32_t unreadable : {kClusters, 650u, 600u, 1u}) {
        SCOPED_TRACE(unreadable);
        auto volume = std::make_unique<FakeVolumeIO>(bytes);
        if (unreadable < kClusters)
            volume->FailSector(layout.dataStart + nth(unreadable) - 2);
        FakeVolumeIO* v = volume.get();
        Opened opened(std::move(volume));
        ASSERT_EQ(opened.loaded, 0u);
        int32_t inside = 0;
        KFatFileNode& table = opened.reader.GetNodeTable();
        for (int32_t i = 0; i < table.GetCount(); ++i)
            inside += table.GetNode(static_cast<uint32_t>(i))->u32ParentId == nth(0) ? 1 : 0;
        EXPECT_EQ(inside, static_cast<int32_t>(unreadable * 16 - 2));
        size_t folderReads = 0;
        for (const FakeVolumeIO::Read& r : v->Reads())
            folderReads += r.first >= folderStart && r.first < folderStart + kClusters ? 1 : 0;
        if (unreadable == kClusters) {
            EXPECT_EQ(folderReads, kRuns);
        }
    }
}

// ---- streams

std::vector<std::pair<uint64_t, uint32_t>> RunsOf(KFatFileSystem& reader, const tagFatFileNode& record)
{
    std::vector<std::pair<uint64_t, uint32_t>> runs;
    std::unique_ptr<IOutStream> stream(reader.OpenStream(&record));
    auto* s = dynamic_cast<KOutStream*>(stream.get());
    if (s != nullptr)
        for (const tagStreamBlock& b : s->GetRuns())
            runs.emplace_back(b.u64FirstSector, b.u32SectorCount);
    return runs;
}

tagFatFileNode FileRecord(uint32_t cluster, uint64_t size, uint16_t attributes = 0x20)
{
    tagFatFileNode r{};
    r.pName = const_cast<char*>("FILE.BIN");
    r.u16FieldMask = 0x9F;
    r.u16Attributes = attributes;
    r.u64Size = size;
    r.u32Id = r.u32FirstCluster = cluster;
    return r;
}

// One changed size field: a live file with a one-cluster chain and a deleted one whose chain is lost, each given
// a size past the data area. They stay listed, with the data area's size, and their streams start with their own
// bytes and end at the data area's end at the latest.
TEST(FatReader, SizeBeyondTheDataAreaIsCut)
{
    const std::vector<uint8_t> clean = ImageBytes("fat16-tree.img");
    const Layout layout(clean);
    uint64_t lastSector = 0;
    {
        Opened opened(std::make_unique<FakeVolumeIO>(clean));
        lastSector = opened.reader.GetLastSector();
    }
    const uint64_t dataArea = (lastSector + 1 - layout.dataStart) * 512;
    struct Target {
        const char* entry;   // 11-byte short name as stored
        const char* listed;  // the node's name
        uint32_t realSize;
    };
    const Target targets[] = {{"ONE     TXT", "ONE.TXT", 1}, {"\xE5ONE    BIN", "_ONE.BIN", 6000}};
    for (const Target& t : targets) {
        for (const uint32_t size : {0xFFFFFFF7u, 0x80000000u, 100u << 20, static_cast<uint32_t>(dataArea) + 1}) {
            SCOPED_TRACE(std::string(t.listed) + " " + std::to_string(size));
            std::vector<uint8_t> bytes = clean;
            const size_t at = FindEntry(bytes, t.entry, 0x20);
            const uint16_t cluster = GetU16(bytes, at + 26);
            PutU32(bytes, at + 28, size);
            Opened opened(std::make_unique<FakeVolumeIO>(bytes));
            ASSERT_EQ(opened.loaded, 0u);
            const tagFatFileNode* record = nullptr;
            KFatFileNode& table = opened.reader.GetNodeTable();
            for (int32_t i = 0; i < table.GetCount(); ++i)
                if (std::string(table.GetNode(static_cast<uint32_t>(i))->pName) == t.listed)
                    record = table.GetNode(static_cast<uint32_t>(i));
            ASSERT_NE(record, nullptr) << "the file is no longer listed";
            EXPECT_EQ(record->u64Size, dataArea);
            const std::string streamed = ReaderBytes(opened.reader, record);
            const uint64_t fromCluster = (lastSector + 1 - opened.reader.ClusterToSector(cluster)) * 512;
            EXPECT_EQ(streamed.size(), fromCluster);
            const size_t own = static_cast<size_t>(opened.reader.ClusterToSector(cluster) * 512);
            EXPECT_EQ(streamed.substr(0, t.realSize),
                      std::string(bytes.begin() + static_cast<std::ptrdiff_t>(own),
                                  bytes.begin() + static_cast<std::ptrdiff_t>(own + t.realSize)));
        }
    }
}

// The total sector count damaged as well: the data area it gives is no bound, so a damaged size is cut at the
// clusters the FAT can address (a 1 GB size on a small volume would have a save write gigabytes of zeros).
TEST(FatReader, SizeBeyondWhatTheFatAddressesIsCut)
{
    std::vector<uint8_t> bytes = ImageBytes("fat32-tree.img");
    const Layout layout(bytes);
    PutU32(bytes, 32, 0xF0000000u);  // total sectors
    PutU32(bytes, FindEntry(bytes, "ONE     TXT", 0x20) + 28, 0xFFFFFFF7u);
    Opened opened(std::make_unique<FakeVolumeIO>(bytes));
    ASSERT_EQ(opened.loaded, 0u);
    const uint64_t fatEntries = uint64_t{layout.fatSectors} * 512 / 4;
    const uint64_t bound = (fatEntries - 1) * layout.spc * 512;
    KFatFileNode& table = opened.reader.GetNodeTable();
    const tagFatFileNode* record = nullptr;
    for (int32_t i = 0; i < table.GetCount(); ++i)
        if (std::string(table.GetNode(static_cast<uint32_t>(i))->pName) == "ONE.TXT")
            record = table.GetNode(static_cast<uint32_t>(i));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->u64Size, bound);
    EXPECT_LT(record->u64Size, bytes.size());
}

// A live file follows its chain, merging clusters that follow each other; a chain that ends early (a deleted
// file's free entries, or a FAT32 entry with its top bits set) goes on with the clusters after the last.
TEST(FatReader, StreamsFollowChainsThenContiguousClusters)
{
    for (const char* image : {"fat16-tree.img", "fat32-tree.img"}) {
        SCOPED_TRACE(image);
        std::vector<uint8_t> bytes = ImageBytes(image);
        const Layout layout(bytes);
        const bool fat32 = std::string(image) == "fat32-tree.img";
        auto setFat = [&](uint32_t c, uint32_t v) {
            for (uint64_t fat : {layout.firstFat, layout.secondFat}) {
                if (fat32)
                    PutU32(bytes, static_cast<size_t>(fat * 512 + c * 4), v);
                else
                    PutU16(bytes, static_cast<size_t>(fat * 512 + c * 2), static_cast<uint16_t>(v));
            }
        };
        const uint32_t end = fat32 ? 0x0FFFFFFF : 0xFFFF;
        setFat(3000, 3004);
        setFat(3004, 3005);
        setFat(3005, end);
        setFat(3200, fat32 ? 0x10000000u | 3210 : end);
        Opened opened(std::make_unique<FakeVolumeIO>(bytes));
        ASSERT_EQ(opened.loaded, 0u);
        KFatFileSystem& reader = opened.reader;
        const uint32_t spc = layout.spc;
        const uint64_t cluster = spc * 512ULL;
        auto at = [&](uint32_t c) { return reader.ClusterToSector(c); };
        using Runs = std::vector<std::pair<uint64_t, uint32_t>>;
        EXPECT_EQ(RunsOf(reader, FileRecord(3000, 3 * cluster - 100)), (Runs{{at(3000), spc}, {at(3004), 2 * spc}}));
        EXPECT_EQ(RunsOf(reader, FileRecord(3000, 2 * cluster)), (Runs{{at(3000), spc}, {at(3004), spc}}));
        EXPECT_EQ(RunsOf(reader, FileRecord(3100, 3 * cluster)), (Runs{{at(3100), 3 * spc}}));  // free: contiguous
        EXPECT_EQ(RunsOf(reader, FileRecord(3200, 2 * cluster)), (Runs{{at(3200), 2 * spc}}));  // chain ends at once
        // Nothing to stream.
        EXPECT_TRUE(RunsOf(reader, FileRecord(3000, 0)).empty());
        EXPECT_TRUE(RunsOf(reader, FileRecord(3000, 10, 0x10)).empty());
        EXPECT_TRUE(RunsOf(reader, FileRecord(3000, 10, 0x820)).empty());
        EXPECT_TRUE(RunsOf(reader, FileRecord(3000, 10, 0x60)).empty());
        EXPECT_TRUE(RunsOf(reader, FileRecord(1, 10)).empty());
        EXPECT_TRUE(RunsOf(reader, FileRecord(reader.GetClusterLimit(), 10)).empty());
        tagFatFileNode noSize = FileRecord(3000, 10);
        noSize.u16FieldMask = 0x9D;
        EXPECT_TRUE(RunsOf(reader, noSize).empty());
    }
}

// ---- saving

class ZoneScope {
public:
    explicit ZoneScope(const char* zone)
    {
        const char* old = std::getenv("TZ");
        m_bHad = old != nullptr;
        if (m_bHad)
            m_Old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneScope()
    {
        if (m_bHad)
            ::setenv("TZ", m_Old.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    bool m_bHad = false;
    std::string m_Old;
};

const tagFatFileNode* FindRecord(KFatFileNode& table, const char* name)
{
    for (int32_t i = 0; i < table.GetCount(); ++i) {
        const tagFatFileNode* r = table.GetNode(static_cast<uint32_t>(i));
        if (std::strcmp(r->pName, name) == 0)
            return r;
    }
    ADD_FAILURE() << "no record " << name;
    return nullptr;
}

// The DOS stamps are the volume's local times: a file saved in a zone five hours west of UTC gets the stamp's
// wall-clock time there, five hours later in UTC.
TEST(FatReader, SavedFilesCarryTheVolumesModificationTime)
{
    auto opened = Opened::FromFile(testsupport::TestData("fat16-tree.img"));
    ASSERT_EQ(opened->loaded, 0u);
    KFatFileSystem& reader = opened->reader;
    const tagFatFileNode* keep = FindRecord(reader.GetNodeTable(), "KEEP.BIN");
    ASSERT_NE(keep, nullptr);
    const std::string folder = testsupport::ScratchFolder("fat-save");
    const std::string target = folder + "/KEEP.BIN";
    {
        ZoneScope zone("EST5");
        ASSERT_EQ(reader.SaveFile(keep, target), 0u);
    }
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    struct tm utc {};
    utc.tm_year = 2015 - 1900;
    utc.tm_mon = 5;
    utc.tm_mday = 15;
    utc.tm_hour = 13 + 5;
    utc.tm_min = 45;
    utc.tm_sec = 30;
    EXPECT_EQ(st.st_mtime, ::timegm(&utc));
    EXPECT_EQ(testsupport::ReadWholeFile(target),
              testsupport::RunCommand("mtype -i '" + testsupport::TestData("fat16-tree.img") + "' ::/KEEP.BIN"));

    // An existing file is never overwritten; folders and empty files have no data; no volume, no saving.
    EXPECT_EQ(reader.SaveFile(keep, target), 80u);
    EXPECT_EQ(reader.SaveFile(FindRecord(reader.GetNodeTable(), "EMPTY.TXT"), folder + "/EMPTY.TXT"), 1627u);
    EXPECT_EQ(reader.SaveFile(FindRecord(reader.GetNodeTable(), "Media"), folder + "/Media"), 1627u);
    KFatFileSystem detached;
    EXPECT_EQ(detached.SaveFile(keep, folder + "/other"), 87u);
    EXPECT_EQ(detached.OpenStream(keep), nullptr);
}

// Counted numbers joined by "-", cut to the size: the contents that tests/fixtures/truncated-images.sh wrote.
std::string CountedNumbers(uint64_t first, size_t size)
{
    std::string text;
    for (uint64_t n = first; text.size() < size; ++n)
        text += std::to_string(n) + "-";
    return text.substr(0, size);
}

// An image that ends inside one file and before another: each file is saved at its full size, what lies past the
// end as zeros, and the save counts those sectors for its caller; the harness's save and cat say so on standard
// error, and cat, whose output is the file, exits with 1.
TEST(FatReader, SavingPastATruncatedImagesEndCountsTheZeroFilledSectors)
{
    const std::string image = testsupport::TestData("fat16-truncated.img");
    auto opened = Opened::FromFile(image);
    ASSERT_NE(opened, nullptr);
    ASSERT_EQ(opened->loaded, 0u);
    KFatFileSystem& reader = opened->reader;
    const std::string folder = testsupport::ScratchFolder("fat-truncated");
    struct Case {
        const char* name;
        uint64_t first;     // the first counted number of its contents
        size_t size;
        size_t kept;        // bytes before the image's end
        uint64_t unread;    // sectors past it
    };
    const Case cases[] = {
        {"CUT.BIN", 100000, 40000, 20 * 512, 59},
        {"WHOLE.TXT", 1000, 3000, 3000, 0},
        {"GONE.BIN", 200000, 10000, 0, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string expected = CountedNumbers(c.first, c.size);
        std::fill(expected.begin() + static_cast<std::ptrdiff_t>(c.kept), expected.end(), '\0');
        ASSERT_EQ(reader.SaveFile(FindRecord(reader.GetNodeTable(), c.name), folder + "/" + c.name), 0u);
        EXPECT_EQ(reader.GetUnreadSectors(), c.unread);
        EXPECT_TRUE(testsupport::ReadWholeFile(folder + "/" + c.name) == expected);
    }
    // A bad sector inside the image counts as one.
    opened->volume->FailSector(opened->volume->GetTotalSectors() - 1);
    ASSERT_EQ(reader.SaveFile(FindRecord(reader.GetNodeTable(), "CUT.BIN"), folder + "/bad.bin"), 0u);
    EXPECT_EQ(reader.GetUnreadSectors(), 60u);

    // The harness keeps its output line and warns on standard error, naming the file and the count.
    std::map<std::string, uint64_t> ids;
    for (const Listed& e : HarnessListing("ls --image '" + image + "'"))
        ids[e.path.substr(e.path.rfind('/') + 1)] = e.inode;  // the listing's paths are in lower case
    ASSERT_EQ(ids.size(), 3u);
    const std::string out = testsupport::ScratchFolder("fat-truncated-harness");
    auto warnings = [](const std::string& errorsFile) {
        std::string found;
        std::istringstream lines(testsupport::ReadWholeFile(errorsFile));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("warning:", 0) == 0)
                found += line + "\n";
        return found;
    };
    auto warning = [](const std::string& what, uint64_t unread) {
        return unread == 0 ? std::string()
                           : "warning: " + what + ": " + std::to_string(unread) +
                                 " unreadable sector(s) written as zeros\n";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = std::to_string(ids[plat::AsciiLower(c.name)]);
        const std::string errors = out + "/errors-" + c.name;
        EXPECT_EQ(testsupport::RunCommand("'" VARDAMO_HARNESS "' save --image '" + image + "' " + id + " '" + out +
                                          "' 2>'" + errors + "'"),
                  "0\n");
        EXPECT_EQ(warnings(errors), warning(out + "/" + c.name, c.unread));
        EXPECT_EQ(std::filesystem::file_size(out + "/" + c.name), c.size);

        int exitCode = -1;
        const std::string bytes = testsupport::RunCommand(
            "'" VARDAMO_HARNESS "' cat --image '" + image + "' " + id + " 2>'" + errors + "'", &exitCode);
        EXPECT_TRUE(bytes == testsupport::ReadWholeFile(out + "/" + c.name));
        EXPECT_EQ(warnings(errors), warning(c.name, c.unread));
        EXPECT_EQ(exitCode, c.unread == 0 ? 0 : 1);
    }
}

// ---- root names

TEST(FatReader, RootIsNamedByDriveLetterAndLabelOrByTypeAndSize)
{
    const std::string image = testsupport::TestData("fat16-tree.img");
    struct Case {
        const char* letter;
        const char* label;
        bool listed;  // the volume list holds the volume
        const char* root;
    };
    const Case cases[] = {
        {"C:", "DATA", true, "C:\\(DATA)"},
        {"C:", "", true, "C:\\"},
        {"", "DATA", true, "(DATA)"},
        {"", "", true, "(FAT16)16.00MB"},
        {"C:", "", false, "C:\\"},
        {"", "DATA", false, "(FAT16)16.00MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        auto volume = FakeVolumeIO::FromFile(image);
        volume->SetDriveLetter(c.letter);
        volume->SetVolumeIndex(3);
        KFatFileSystem reader;
        reader.SetVolumeEntryLookup([&](uint32_t index, tagVolumeInfo& entry) {
            entry.nFsType = kFsFat16;
            entry.strLabel = c.label;
            entry.pVolumeIO = c.listed ? volume.get() : nullptr;
            return index == 3;
        });
        reader.SetVolume(volume.get());
        ASSERT_EQ(reader.LoadFileSystem(-1), 0u);
        EXPECT_STREQ(reader.GetNodeTable().GetNode(0)->pName, c.root);
        EXPECT_STREQ(reader.GetNodeTable().GetNode(1)->pName, "Lost Files");
    }
}

// The volume list's file-system code wins over the boot sector's type text: a FAT16 volume that the list calls
// something else is not read.
TEST(FatReader, FileSystemCodeComesFromTheVolumeList)
{
    auto volume = FakeVolumeIO::FromFile(testsupport::TestData("fat16-tree.img"));
    KFatFileSystem reader;
    reader.SetVolumeEntryLookup([&](uint32_t, tagVolumeInfo& entry) {
        entry.nFsType = kFsNtfs;
        entry.pVolumeIO = volume.get();
        return true;
    });
    reader.SetVolume(volume.get());
    EXPECT_EQ(reader.LoadFileSystem(-1), 87u);
    KFatFileSystem unattached;
    EXPECT_EQ(unattached.LoadFileSystem(-1), 87u);
}

class CancelAtOnce : public IProgress_Client {
public:
    bool IsCanceled() override { return true; }
};

TEST(FatReader, CancelStopsAfterTheCurrentFolder)
{
    auto opened = std::make_unique<Opened>(FakeVolumeIO::FromFile(testsupport::TestData("fat16-tree.img")));
    CancelAtOnce cancel;
    KFatFileSystem& reader = opened->reader;
    reader.SetClient(&cancel);
    EXPECT_EQ(reader.LoadFileSystem(-1), 0u);
    reader.SetClient(nullptr);
    // The root and "Lost Files", then the root folder's own entries only.
    std::vector<std::string> names;
    for (int32_t i = 2; i < reader.GetNodeTable().GetCount(); ++i)
        names.push_back(reader.GetNodeTable().GetNode(static_cast<uint32_t>(i))->pName);
    EXPECT_EQ(names, (std::vector<std::string>{"Documents", "Media", "Trash", "ONE.TXT", "KEEP.BIN"}));
}

// ---- the saved state

TEST(FatReader, SavedStateRestoresTheReaderWithoutTheVolume)
{
    auto volume = FakeVolumeIO::FromFile(testsupport::TestData("fat12-tree.img"));
    KFatFileSystem reader;
    reader.SetVolume(volume.get());
    ASSERT_EQ(reader.LoadFileSystem(-1), 0u);
    tagFatFsInfo candidate;
    candidate.Common.nFsCode = kFsFat12;
    std::strcpy(candidate.Common.szLabel, "CANDIDATE");
    candidate.u64RootDirSector = 0x1234;
    candidate.u64DataStart = 99;
    reader.GetFsInfoArray().push_back(candidate);
    reader.GetDirHits().push_back({0x01020304, 7, 1});

    testsupport::MemoryStorage storage;
    ASSERT_EQ(reader.Save(&storage), 1u);
    // The layout: one candidate, one hit, the fields, the FAT, the long-name state, then the node table.
    const std::vector<uint8_t>& bytes = storage.Bytes();
    const size_t b = 8 + 212 + 9;
    const size_t fatLength = reader.GetFat().size();
    ASSERT_GT(bytes.size(), b + 64 + fatLength + 1045);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[4 + 212], 1);
    EXPECT_EQ(GetU16(bytes, b), reader.GetSectorsPerCluster());
    EXPECT_EQ(GetU16(bytes, b + 56), kFsFat12);
    EXPECT_EQ(GetU16(bytes, b + 60) | (GetU16(bytes, b + 62) << 16), fatLength);
    EXPECT_EQ(GetU16(bytes, b + 64 + fatLength + 1045), reader.GetNodeTable().GetCount());

    KFatFileSystem restored;
    testsupport::MemoryStorage input(bytes);
    ASSERT_EQ(restored.Load(&input), 1u);
    EXPECT_EQ(restored.GetVolume(), nullptr);
    EXPECT_EQ(restored.GetFat(), reader.GetFat());
    EXPECT_EQ(restored.GetClusterLimit(), reader.GetClusterLimit());
    EXPECT_EQ(restored.GetDataStart(), reader.GetDataStart());
    EXPECT_EQ(TableNames(restored), TableNames(reader));
    tagFsInfo info;
    ASSERT_TRUE(restored.GetFsInfo(0, &info));
    EXPECT_EQ(info.u16RecordSize, 212);
    EXPECT_STREQ(info.szLabel, "CANDIDATE");
    EXPECT_EQ(info.u8ReaderByte, 0x34);  // the lowest byte of the root-directory sector
    EXPECT_FALSE(restored.GetFsInfo(1, &info));
    EXPECT_FALSE(restored.GetFsInfo(0, nullptr));
    ASSERT_EQ(restored.GetDirHits().size(), 1u);
    EXPECT_EQ(restored.GetDirHits()[0].u64Sector, 0x01020304u);

    // After the volume is attached again, files stream as before.
    restored.SetVolume(volume.get());
    const tagFatFileNode* big =
        FindRecord(restored.GetNodeTable(), "A rather long file name spread over four entries.dat");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(ReaderBytes(restored, big), ReaderBytes(reader, FindRecord(reader.GetNodeTable(), big->pName)));
    EXPECT_EQ(ReaderBytes(restored, big).size(), 20000u);

    // A stream cut anywhere is refused, and leaves the reader empty.
    for (size_t cut : {size_t{0}, size_t{3}, size_t{100}, b + 30, b + 64 + fatLength / 2, b + 64 + fatLength + 600}) {
        SCOPED_TRACE(cut);
        testsupport::MemoryStorage shortInput(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
        KFatFileSystem partial;
        EXPECT_EQ(partial.Load(&shortInput), 0u);
        EXPECT_EQ(partial.GetNodeTable().GetCount(), 0);
        EXPECT_TRUE(partial.GetFat().empty());
        EXPECT_TRUE(partial.GetFsInfoArray().empty());
    }
    // A count that the bytes do not back costs nothing.
    std::vector<uint8_t> huge = {0xFF, 0xFF, 0xFF, 0xFF};
    testsupport::MemoryStorage hugeInput(huge);
    EXPECT_EQ(KFatFileSystem().Load(&hugeInput), 0u);
}

TEST(FatReader, ManagerCreatesTheReaderForTheThreeFatKinds)
{
    KFileSystemMgr manager;
    for (int32_t kind : {0, 1, 2})
        EXPECT_NE(dynamic_cast<KFatFileSystem*>(manager.CreateFileSystem(kind)), nullptr);
    EXPECT_EQ(manager.GetCount(), 3);
}

}  // namespace
