/*
 * Builds small disks in memory with a GUID partition table and checks which of them the reader
 * accepts and which partitions it lists. A test sets the fields of Disk first and then calls
 * Write, which lays out the array and the header and takes the checksums last; Read passes the
 * bytes through a SectorReader to ReadGuidPartitionTable. A field changed before Write is thus
 * covered by matching checksums, while a byte changed afterwards breaks them. The checksum and the
 * protective record are also tested on their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/guidpartitiontable.h"

using namespace plat;

namespace {

constexpr uint32_t kSector = 512;
constexpr uint64_t kDiskSectors = 4096;

// Lowest byte first: 0x00010000 in 4 bytes becomes 00 00 01 00. The caller makes sure that at + n
// fits.
void PutLe(std::vector<uint8_t>& bytes, size_t at, uint64_t value, int n)
{
    for (int i = 0; i < n; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A disk in memory with a protective entry and a table of the given entries at sector 1, its array at sector 2.
// Changes to the header are made before its checksums are taken, unless they are meant to break them.
struct TableEntry {
    uint8_t typeFirstByte;   // 0: unused
    uint64_t first;
    // Inclusive: 100 to 199 is a length of 100.
    uint64_t last;
};

struct Disk {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kDiskSectors * kSector, 0);
    // 128 entries of 128 bytes fill 32 sectors, 2 to 33, which is why the header names 34 as the
    // first usable one.
    uint32_t entryCount = 128;
    uint32_t entrySize = 128;
    uint32_t headerSize = 92;
    uint64_t myLba = 1;
    uint64_t arrayLba = 2;

    void Write(const std::vector<TableEntry>& entries)
    {
        bytes[446 + 4] = kMbrTypeProtective;
        for (size_t i = 0; i < entries.size(); ++i) {
            size_t at = arrayLba * kSector + i * entrySize;
            // Also stops an array number of all ones: times 512 it wraps to 2^64 - 512, far past
            // the buffer.
            if (at + 48 > bytes.size())
                break;
            bytes[at] = entries[i].typeFirstByte;
            PutLe(bytes, at + 32, entries[i].first, 8);
            PutLe(bytes, at + 40, entries[i].last, 8);
        }
        uint8_t* h = bytes.data() + kSector;
        std::memcpy(h, "EFI PART", 8);
        PutLe(bytes, kSector + 8, 0x00010000, 4);
        PutLe(bytes, kSector + 12, headerSize, 4);
        PutLe(bytes, kSector + 24, myLba, 8);
        // Names sector 4095 as the place of the backup header, but nothing is written there.
        PutLe(bytes, kSector + 32, kDiskSectors - 1, 8);
        PutLe(bytes, kSector + 40, 34, 8);
        PutLe(bytes, kSector + 48, kDiskSectors - 34, 8);
        PutLe(bytes, kSector + 72, arrayLba, 8);
        PutLe(bytes, kSector + 80, entryCount, 4);
        PutLe(bytes, kSector + 84, entrySize, 4);
        const uint64_t arrayBytes = static_cast<uint64_t>(entryCount) * entrySize;
        const uint64_t arrayAt = arrayLba * kSector;
        if (arrayAt < bytes.size()) {
            // An array said to run past the disk is summed only up to the end: from sector 4095
            // that is 512 bytes.
            const uint64_t n = std::min<uint64_t>(arrayBytes, bytes.size() - arrayAt);
            PutLe(bytes, kSector + 88, Crc32(bytes.data() + arrayAt, n), 4);
        }
        // The header's checksum is taken with its own field at zero and comes last, because it
        // also covers the array's checksum at offset 88.
        PutLe(bytes, kSector + 16, 0, 4);
        PutLe(bytes, kSector + 16, Crc32(h, std::min<uint32_t>(headerSize, kSector)), 4);
    }

    SectorReader Reader() const
    {
        return [this](uint64_t first, uint32_t count, uint8_t* out) {
            // Compares count with what is left after first, since first + count could wrap. The
            // returned function points to this Disk, which has to outlive it.
            if (first >= kDiskSectors || count > kDiskSectors - first)
                return false;
            std::memcpy(out, bytes.data() + first * kSector, static_cast<size_t>(count) * kSector);
            return true;
        };
    }

    std::vector<std::pair<uint64_t, uint64_t>> Read(bool* ok = nullptr) const
    {
        std::vector<GptEntry> entries;
        bool found = ReadGuidPartitionTable(Reader(), kDiskSectors, kSector, entries);
        if (ok != nullptr)
            *ok = found;
        std::vector<std::pair<uint64_t, uint64_t>> out;
        for (const GptEntry& e : entries)
            out.emplace_back(e.first, e.length);
        return out;
    }
};

}  // namespace

TEST(GuidPartitionTable, Crc32IsTheIeeeOne)
{
    const std::string check = "123456789";
    EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
    // No byte is read for length 0, so a null pointer is allowed.
    EXPECT_EQ(Crc32(nullptr, 0), 0u);
}

TEST(GuidPartitionTable, OnlyAProtectiveEntryMakesAProtectiveRecord)
{
    struct Case {
        const char* what;
        std::vector<std::pair<uint8_t, uint8_t>> entries;   // (boot indicator, type) of entries 0, 1, ...
        bool protective;
    };
    // Exactly one used entry, of type 0xEE and with boot indicator 0 or 0x80, makes the record
    // protective; unused entries before it do not matter.
    const Case cases[] = {
        {"one protective entry", {{0, 0xEE}}, true},
        {"the protective entry second, marked active", {{0, 0}, {0x80, 0xEE}}, true},
        {"a protective entry beside another one", {{0, 0xEE}, {0, 0x07}}, false},
        {"two protective entries", {{0, 0xEE}, {0, 0xEE}}, false},
        {"a boot indicator of no table", {{0x01, 0xEE}}, false},
        {"no entry", {}, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> sector(512, 0);
        for (size_t i = 0; i < c.entries.size(); ++i) {
            // Entries are 16 bytes long, so entry 1 starts at 462 and has its type at 466.
            sector[446 + 16 * i] = c.entries[i].first;
            sector[446 + 16 * i + 4] = c.entries[i].second;
        }
        EXPECT_EQ(IsProtectiveMbr(sector.data(), sector.size()), c.protective) << c.what;
    }
    std::vector<uint8_t> short_(100, 0);
    // 100 bytes end before the table at 446, so the size has to be checked before an entry is
    // read.
    EXPECT_FALSE(IsProtectiveMbr(short_.data(), short_.size()));
}

// Entries are bounded by the disk: one that runs past its end ends there, one that starts past it or ends before
// it starts is left out, and so is an unused one. The kinds the program knows get their type bytes.
TEST(GuidPartitionTable, EntriesAreBoundedByTheDisk)
{
    Disk disk;
    // The last sector is cut to 4095 before the length is taken: 4000 to 2^62 gives 4095 - 4000 +
    // 1 = 96. For 0 to UINT64_MAX, last - first + 1 would wrap to 0 without the cut; with it the
    // length is 4096. The entry at 4096 starts just past the disk.
    disk.Write({{1, 100, 199}, {0, 300, 399}, {1, 4000, 1ULL << 62}, {1, 4096, 5000}, {1, 600, 500},
                {1, 0, UINT64_MAX}, {1, 4095, 4095}});
    bool ok = false;
    EXPECT_EQ(disk.Read(&ok),
              (std::vector<std::pair<uint64_t, uint64_t>>{{100, 100}, {4000, 96}, {0, 4096}, {4095, 1}}));
    EXPECT_TRUE(ok);

    const uint8_t basicData[16] = {0xA2, 0xA0, 0xD0, 0xEB, 0xE5, 0xB9, 0x33, 0x44,
                                   0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7};
    const uint8_t ldmMetadata[16] = {0xAA, 0xC8, 0x08, 0x58, 0x8F, 0x7E, 0xE0, 0x42,
                                     0x85, 0xD2, 0xE1, 0xE9, 0x04, 0x34, 0xCF, 0xB3};
    EXPECT_EQ(GptKindOf(basicData), GptKind::BasicData);
    EXPECT_EQ(GptMbrType(GptKindOf(basicData)), 0x07);
    EXPECT_EQ(GptKindOf(ldmMetadata), GptKind::LdmMetadata);
    EXPECT_EQ(GptMbrType(GptKind::LdmData), 0x42);
    EXPECT_EQ(GptMbrType(GptKind::EfiSystem), 0xEF);
    EXPECT_EQ(GptMbrType(GptKind::WindowsRecovery), 0x27);
    // The first entry Write made: its type is a 1 followed by zeros, none of the known kinds, and
    // gets 0xDA.
    EXPECT_EQ(GptMbrType(GptKindOf(disk.bytes.data() + 2 * kSector)), 0xDA);
}

// Headers whose fields cannot describe a table are refused (and, with no backup on the disk, nothing is listed),
// even when their checksums match.
TEST(GuidPartitionTable, HeadersThatDescribeNoTableAreRefused)
{
    struct Case {
        const char* what;
        std::function<void(Disk&)> change;
    };
    // Each case breaks one rule. 8193 entries of 128 bytes are 1,048,704 bytes, just over 1 MiB
    // yet still inside the 2 MiB disk, so the limit itself has to refuse them.
    const Case cases[] = {
        {"a header shorter than its fields", [](Disk& d) { d.headerSize = 91; }},
        {"a header longer than its sector", [](Disk& d) { d.headerSize = kSector + 1; }},
        {"entries of 100 bytes", [](Disk& d) { d.entrySize = 100; }},
        {"entries of 384 bytes", [](Disk& d) { d.entrySize = 384; }},
        {"entries of 8 KiB", [](Disk& d) { d.entrySize = 8192; }},
        {"an array of more than 1 MiB", [](Disk& d) { d.entryCount = 8193; }},
        {"an array past the disk's end", [](Disk& d) { d.arrayLba = kDiskSectors - 1; }},
        {"an array sector number of all ones", [](Disk& d) { d.arrayLba = UINT64_MAX; }},
        {"a header naming another sector as its own", [](Disk& d) { d.myLba = 2; }},
    };
    for (const Case& c : cases) {
        Disk disk;
        c.change(disk);
        disk.Write({{1, 100, 199}});
        // Starts as the opposite of what is expected, so a Read that left it alone would be
        // noticed.
        bool ok = true;
        EXPECT_TRUE(disk.Read(&ok).empty()) << c.what;
        EXPECT_FALSE(ok) << c.what;
    }
    // A damaged checksum of the header or of the array.
    for (size_t at : {kSector + 16, kSector + 88}) {
        Disk disk;
        disk.Write({{1, 100, 199}});
        // Changed after Write, so the checksums are not taken again.
        disk.bytes[at] ^= 1;
        EXPECT_TRUE(disk.Read().empty()) << at;
    }
    // An empty table is a table.
    Disk empty;
    // The array then has no bytes and its checksum is 0. Only ok tells this empty table from a
    // refused one.
    empty.entryCount = 0;
    empty.Write({});
    bool ok = false;
    EXPECT_TRUE(empty.Read(&ok).empty());
    EXPECT_TRUE(ok);
}
