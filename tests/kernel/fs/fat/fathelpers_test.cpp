/*
 * Checks the rules for 8.3 names and 32-byte FAT directory entries, and the search for a volume
 * label in a root directory. Entries are either built byte by byte with the helpers below or taken
 * from real disk images. For the label tests, the boot sector of an image is turned into a list of
 * root directory sectors, and that list is handed to the search together with the volume. Several
 * tests first overwrite entries in the volume's in-memory bytes, then check both the label found
 * and the number of reads it took. Expected labels for the unmodified images come from running the
 * external fsstat command.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "fakevolumeio.h"
#include "kernel/base/fatentry.h"
#include "kernel/base/fatlayout.h"
#include "kernel/base/lereader.h"
#include "kernel/volume/volumelabel.h"
#include "testpaths.h"

using namespace fat::dir_entry;
using Entry = std::array<uint8_t, 32>;

namespace {

// Builds a short-name entry. name11 must supply 11 bytes, padded with blanks and without a dot,
// because exactly 11 are copied. Fields not set here stay zero, so a writeDate of 0 gives an entry
// with no time or date at all.
Entry ShortEntry(const char* name11, uint8_t attributes, uint32_t cluster, uint32_t size, uint16_t writeDate)
{
    Entry e{};
    std::memcpy(e.data(), name11, 11);
    e[kAttributes] = attributes;
    // The cluster number is stored as two separate little-endian words: 0x12345 puts 01 00 at
    // kClusterHigh and 45 23 at kClusterLow.
    e[kClusterHigh] = static_cast<uint8_t>(cluster >> 16);
    e[kClusterHigh + 1] = static_cast<uint8_t>(cluster >> 24);
    e[kClusterLow] = static_cast<uint8_t>(cluster);
    e[kClusterLow + 1] = static_cast<uint8_t>(cluster >> 8);
    for (int i = 0; i < 4; ++i)
        e[kFileSize + i] = static_cast<uint8_t>(size >> (8 * i));
    e[kWriteDate] = static_cast<uint8_t>(writeDate);
    e[kWriteDate + 1] = static_cast<uint8_t>(writeDate >> 8);
    return e;
}

// Builds a long-name entry whose cluster field stays zero, which the plausibility check demands of
// such entries. The sequence byte is stored unchanged, so callers can pass the 0x40 flag of the
// last entry or the deleted mark 0xE5.
Entry LongEntry(uint8_t sequence)
{
    Entry e{};
    e[0] = sequence;
    e[1] = 'a';
    e[kAttributes] = kAttrLongName;
    return e;
}

// The sectors of a FAT volume's root directory: the whole fixed root of FAT12/16, the first cluster of FAT32's.
std::vector<uint64_t> RootSectors(const std::vector<uint8_t>& image)
{
    // The results count in the volume's own sectors, so a caller must multiply them by the sector
    // size, 512 or 4096, to reach the bytes of the image.
    LeReader boot(image.data(), image.size());
    uint32_t bps = boot.U16(fat::boot::kBytesPerSector);
    uint64_t fats = boot.U8(fat::boot::kFatCount);
    uint64_t reserved = boot.U16(fat::boot::kReservedSectors);
    uint32_t perCluster = boot.U8(fat::boot::kSectorsPerCluster);
    uint64_t first, count;
    // A nonzero 16-bit FAT size means FAT12/16, where the root lies directly behind the FATs.
    // FAT32 leaves this field zero and uses the 32-bit one.
    if (boot.U16(fat::boot::kSectorsPerFat16) != 0) {
        first = reserved + fats * boot.U16(fat::boot::kSectorsPerFat16);
        // Rounds up so that a partly filled last sector is included: 512 entries of 32 bytes take
        // 32 sectors of 512 bytes, or 4 of 4096.
        count = (uint64_t{boot.U16(fat::boot::kRootEntries)} * kSize + bps - 1) / bps;
    } else {
        // Data clusters are numbered from 2, so root cluster 2 starts right behind the FATs and
        // cluster 3 starts perCluster sectors later.
        first = reserved + fats * boot.U32(fat::boot::kSectorsPerFat32) +
                (boot.U32(fat::boot::kRootCluster32) - 2) * uint64_t{perCluster};
        count = perCluster;
    }
    std::vector<uint64_t> sectors;
    for (uint64_t i = 0; i < count; ++i)
        sectors.push_back(first + i);
    return sectors;
}

std::unique_ptr<testsupport::FakeVolumeIO> OpenFat(const std::string& path, uint32_t bytesPerSector = 512)
{
    return testsupport::FakeVolumeIO::FromFile(path, bytesPerSector);
}

// fsstat's "Volume Label (Root Directory)", blanks trimmed; "" when it shows none.
std::string FsstatRootLabel(const std::string& path)
{
    int code = -1;
    std::string out = testsupport::RunCommand("fsstat '" + path + "'", &code);
    // A failed command is reported without stopping, since the fatal ASSERT macros cannot be used
    // in a function that returns a value.
    EXPECT_EQ(code, 0) << out;
    const std::string key = "Volume Label (Root Directory):";
    size_t at = out.find(key);
    if (at == std::string::npos)
        return "";
    // The value runs from behind the key to the end of its line. Without a newline the length
    // becomes huge and substr cuts it at the end of the output.
    std::string label = out.substr(at + key.size(), out.find('\n', at) - at - key.size());
    size_t b = label.find_first_not_of(' '), e = label.find_last_not_of(' ');
    return b == std::string::npos ? "" : label.substr(b, e - b + 1);
}

// Returns a changed copy of an entry. The entry is taken by value, so a test case can alter one
// byte inside an initializer list.
template <typename F>
Entry With(Entry e, F change)
{
    change(e);
    return e;
}

}  // namespace

TEST(IsValid83Name, ForbiddenBytes)
{
    EXPECT_TRUE(IsValid83Name(reinterpret_cast<const uint8_t*>("README  TXT")));
    // The literal is split because a hex escape takes in every hex digit that follows, and E, A
    // and D are hex digits.
    EXPECT_TRUE(IsValid83Name(reinterpret_cast<const uint8_t*>("\xE5" "EADME  TXT")));   // deleted
    for (uint8_t bad : {uint8_t{0}, uint8_t{25}, uint8_t{'"'}, uint8_t{'*'}, uint8_t{'/'}, uint8_t{':'},
                        uint8_t{'<'}, uint8_t{'>'}, uint8_t{'?'}, uint8_t{'\\'}, uint8_t{'|'}, uint8_t{0xFF}}) {
        uint8_t name[11];
        std::memcpy(name, "README  TXT", 11);
        // Puts the bad byte last in the extension, so a check that stopped early would miss it.
        // The loop below uses a position inside the base name.
        name[10] = bad;
        EXPECT_FALSE(IsValid83Name(name)) << int(bad);
    }
    // Every byte value: only the nine characters, bytes below 26 and 0xFF are refused.
    const std::string forbidden = "\"*/:<>?\\|";
    for (int c = 0; c < 256; ++c) {
        uint8_t name[11];
        std::memcpy(name, "README  TXT", 11);
        name[3] = static_cast<uint8_t>(c);
        const bool valid = c >= 26 && c != 0xFF && forbidden.find(static_cast<char>(c)) == std::string::npos;
        EXPECT_EQ(IsValid83Name(name), valid) << c;
    }
    EXPECT_FALSE(IsValid83Name(nullptr));
}

TEST(IsFatDirEntryPlausible, Cases)
{
    const Entry file = ShortEntry("README  TXT", 0x20, 5, 10, 0x3C21);
    // A limit of 0 switches the upper cluster check off. Any other limit is exclusive: cluster 5
    // passes with limit 6 and fails with limit 5.
    struct Case {
        Entry entry;
        uint32_t limit;
        bool plausible;
        const char* what;
    } cases[] = {
        {file, 0, true, "a dated file"},
        {file, 6, true, "cluster below the limit"},
        {file, 5, false, "cluster at the limit"},
        {ShortEntry("README  TXT", 0x20, 0, 10, 0x3C21), 0, false, "cluster 0 with size 10"},
        {ShortEntry("README  TXT", 0x20, 0, 0, 0x3C21), 0, true, "empty file, cluster 0"},
        {ShortEntry("README  TXT", 0x20, 5, 10, 0), 0, false, "no time or date at all"},
        {With(ShortEntry("README  TXT", 0x20, 5, 10, 0), [](Entry& e) { e[kCreateTime] = 1; }), 0, true,
         "only a creation time"},
        {With(ShortEntry("README  TXT", 0x20, 5, 10, 0), [](Entry& e) { e[16] = 1; }), 0, true,
         "only the date at 16"},
        {With(ShortEntry("README  TXT", 0x20, 5, 10, 0), [](Entry& e) { e[18] = 1; }), 0, false,
         "the access date at 18 does not count"},
        {ShortEntry("MYDISK     ", kAttrVolumeLabel, 0, 0, 0), 0, true, "an undated volume label"},
        {ShortEntry("READ*E  TXT", 0x20, 5, 10, 0x3C21), 0, false, "forbidden name byte"},
        {ShortEntry("README  TXT", 0x60, 5, 10, 0x3C21), 0, false, "reserved attribute bit"},
        {ShortEntry("DIR        ", 0x10, 0x12345, 0, 0x3C21), 0x12346, true, "high cluster word counts"},
        {ShortEntry("DIR        ", 0x10, 0x12345, 0, 0x3C21), 0x2345 + 1, false, "high word over the limit"},
        {LongEntry(0x41), 0, true, "last long-name entry 1"},
        {LongEntry(22), 0, true, "long-name entry 22"},
        {LongEntry(23), 0, false, "long-name entry 23"},
        {LongEntry(0x40), 0, false, "long-name entry 0"},
        {LongEntry(0xE5), 0, true, "deleted long-name entry"},
        {With(LongEntry(1), [](Entry& e) { e[kClusterLow] = 1; }), 0, false, "long-name entry with a cluster"},
        {[] { Entry e; e.fill(0xF6); return e; }(), 0, false, "32 bytes of 0xF6"},
        {[] { Entry e; e.fill(0x41); return e; }(), 0, false, "32 equal letters"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsFatDirEntryPlausible(c.entry.data(), c.limit), c.plausible) << c.what;
}

// Every entry that the formatting tools wrote into a root directory passes, long-name entries included.
TEST(IsFatDirEntryPlausible, EntriesWrittenByTheTools)
{
    std::string lfn = testsupport::CommittedFixture("fs-images/fat_lfn_test.raw.gz");
    struct Case {
        std::string path;
        int minShort, minLong;
    } cases[] = {
        {testsupport::TestData("fat16-files.img"), 4, 0},   // label, docs, file2.txt, file20.txt
        {lfn, 14, 2},   // the first cluster: long_name_test.txt with its two long-name entries, folders 1 to 13
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.path.empty());
        auto volume = OpenFat(c.path);
        ASSERT_TRUE(volume) << c.path;
        const std::vector<uint8_t>& bytes = volume->Bytes();
        // These counts guard against a loop that passes because it met no entries. Deleted entries
        // are left out of both.
        int shortEntries = 0, longEntries = 0;
        bool ended = false;
        for (uint64_t sector : RootSectors(bytes)) {
            for (uint32_t i = 0; i < 512 / kSize && !ended; ++i) {
                const uint8_t* e = bytes.data() + sector * 512 + i * kSize;
                // The end mark also stops the sectors that follow, because ended is declared
                // outside both loops.
                ended = e[0] == kEndOfDirectory;
                if (ended || e[0] == kDeleted)
                    continue;
                EXPECT_TRUE(IsFatDirEntryPlausible(e, 0x0FFFFFF0)) << c.path << " sector " << sector << " entry " << i;
                (e[kAttributes] == kAttrLongName ? longEntries : shortEntries)++;
            }
        }
        EXPECT_GE(shortEntries, c.minShort) << c.path;
        EXPECT_GE(longEntries, c.minLong) << c.path;
    }
}

// The label agrees with The Sleuth Kit's, on 512- and 4096-byte sectors, FAT12, FAT16 and FAT32.
TEST(GetFatVolumeLabel, MatchesFsstat)
{
    struct Case {
        std::string path;
        uint32_t bps;
        bool found;
    } cases[] = {
        {testsupport::TestData("fat12-floppy.img"), 512, true},
        {testsupport::TestData("fat16.img"), 512, true},
        {testsupport::TestData("fat32.img"), 512, true},
        {testsupport::TestData("fat16-4k.img"), 4096, true},
        {testsupport::CommittedFixture("fs-images/fat_lfn_test.raw.gz"), 512, false},   // no label entry
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.path.empty());
        auto volume = OpenFat(c.path, c.bps);
        ASSERT_TRUE(volume) << c.path;
        // Starts with old text to show that a failed search clears the label instead of leaving it
        // alone.
        std::string label = "stale";
        EXPECT_EQ(GetFatVolumeLabel(volume.get(), RootSectors(volume->Bytes()), label), c.found) << c.path;
        EXPECT_EQ(label, c.found ? FsstatRootLabel(c.path) : "") << c.path;
        // Without this, an empty label would match an fsstat output that shows none.
        EXPECT_FALSE(c.found && label.empty()) << c.path;
    }
}

TEST(GetFatVolumeLabel, SkipsDeletedAndLongNameEntries)
{
    auto volume = OpenFat(testsupport::TestData("fat16.img"));
    ASSERT_TRUE(volume);
    std::vector<uint64_t> root = RootSectors(volume->Bytes());
    uint8_t* dir = volume->Bytes().data() + root[0] * 512;
    ASSERT_EQ(dir[kAttributes], kAttrVolumeLabel);   // mkfs.fat put VARDAMO16 first
    // The deleted entry has the same attribute as a real label, so only its first byte rules it
    // out. The long-name attribute contains the volume label bit, so testing that bit alone would
    // wrongly accept the second entry.
    Entry deletedLabel = ShortEntry("\xE5" "LDLABEL   ", kAttrVolumeLabel, 0, 0, 0x3C21);
    Entry longName = LongEntry(0x41);
    Entry label = ShortEntry("  NEW LABEL", kAttrVolumeLabel, 0, 0, 0x3C21);
    std::memcpy(dir, deletedLabel.data(), kSize);
    std::memcpy(dir + kSize, longName.data(), kSize);
    std::memcpy(dir + 2 * kSize, label.data(), kSize);
    std::string text;
    EXPECT_TRUE(GetFatVolumeLabel(volume.get(), root, text));
    // Leading blanks are trimmed and the inner one is kept. All three entries lie in the first
    // sector, hence the single read.
    EXPECT_EQ(text, "NEW LABEL");
    EXPECT_EQ(volume->ReadCalls(), 1u);
}

// A 4096-byte sector holds 128 entries: the label in entry 100 is found in the one sector read.
TEST(GetFatVolumeLabel, ReadsWholeLargeSectors)
{
    auto volume = OpenFat(testsupport::TestData("fat16-4k.img"), 4096);
    ASSERT_TRUE(volume);
    std::vector<uint64_t> root = RootSectors(volume->Bytes());
    uint8_t* dir = volume->Bytes().data() + root[0] * 4096;
    // Deleted entries neither end the search nor match, so it must go on to entry 100 at byte
    // 3200, well beyond the first 512 bytes.
    for (uint32_t i = 0; i < 100; ++i)
        std::memcpy(dir + i * kSize, ShortEntry("\xE5" "ONE    TXT", 0x20, 3, 1, 0x3C21).data(), kSize);
    std::memcpy(dir + 100 * kSize, ShortEntry("FAR AWAY   ", kAttrVolumeLabel, 0, 0, 0).data(), kSize);
    std::string text;
    EXPECT_TRUE(GetFatVolumeLabel(volume.get(), {root[0]}, text));
    EXPECT_EQ(text, "FAR AWAY");
    ASSERT_EQ(volume->ReadCalls(), 1u);
    EXPECT_EQ(volume->Reads()[0].count, 1u);
}

TEST(GetFatVolumeLabel, Failures)
{
    auto volume = OpenFat(testsupport::TestData("fat16.img"));
    ASSERT_TRUE(volume);
    std::vector<uint64_t> root = RootSectors(volume->Bytes());
    uint8_t* dir = volume->Bytes().data() + root[0] * 512;
    std::string text;

    // The label moved to the second sector: found after reading both.
    std::memcpy(dir + 512, dir, kSize);
    std::memcpy(dir, ShortEntry("\xE5" "LD        ", 0x20, 3, 1, 0x3C21).data(), kSize);
    // Fills the remaining 15 entries of the 512-byte sector with the deleted one, so no end mark
    // or label stops the search before the second sector.
    for (uint32_t i = 1; i < 16; ++i)
        std::memcpy(dir + i * kSize, dir, kSize);
    EXPECT_TRUE(GetFatVolumeLabel(volume.get(), root, text));
    EXPECT_EQ(text, "VARDAMO16");
    EXPECT_EQ(volume->ReadCalls(), 2u);

    volume->FailSector(root[1]);
    EXPECT_FALSE(GetFatVolumeLabel(volume.get(), root, text)) << "a failed read ends the search";
    // The text still held the label from the successful call, so this shows that a failure clears
    // it.
    EXPECT_EQ(text, "");
    // Sector numbers start at 0, so the total is the first number past the end.
    EXPECT_FALSE(GetFatVolumeLabel(volume.get(), {volume->GetTotalSectors(), root[1]}, text))
        << "a sector beyond the volume ends the search";
    EXPECT_FALSE(GetFatVolumeLabel(volume.get(), {}, text));

    // An end mark in the very first entry means an empty directory, whatever the later entries
    // hold.
    dir[0] = kEndOfDirectory;
    EXPECT_FALSE(GetFatVolumeLabel(volume.get(), {root[0], root[1]}, text)) << "the end of the directory";

    volume->FailGeometry(1627);
    EXPECT_FALSE(GetFatVolumeLabel(volume.get(), root, text));
    EXPECT_FALSE(GetFatVolumeLabel(nullptr, root, text));
}
