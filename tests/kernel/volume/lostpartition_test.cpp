#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "diskimage.h"
#include "kernel/volume/kvolumemanager.h"
#include "platform/devicetable.h"
#include "testpaths.h"

using testsupport::DiskImage;
using testsupport::DiskImageDevice;
using testsupport::TestData;

namespace {

constexpr uint64_t kBig = 2300000;   // sectors: room for an area of 0x200000 after a small volume

tagVolumeInfo Partition(uint64_t start, uint64_t length)
{
    tagVolumeInfo v;
    v.Extents = {{0, 3, 0, start, 0, length}};
    v.u64VolumeSectors = length;
    return v;
}

// The sectors The Sleuth Kit counts in the file system at a sector of an image.
uint64_t FsstatSectors(const std::string& image, uint64_t start)
{
    std::string out = testsupport::RunCommand("fsstat -o " + std::to_string(start) + " '" + image + "' 2>/dev/null");
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("Total (Sector )?Range: 0 - ([0-9]+)")))
        return 0;
    return std::stoull(m[2]) + 1;
}

// What the volume list holds after a search of the one disk in the image: the whole disk, then the volumes found.
struct FoundVolume {
    int32_t fsType;
    const char* label;
    uint64_t start;
    uint64_t sectors;
};

void ExpectFoundVolumes(const std::string& image, const std::vector<FoundVolume>& expected)
{
    plat::InjectDeviceTable({{plat::kDeviceHardDisk, 0, image, 0}});
    KVolumeManager manager;
    manager.ScanVolumes();
    EXPECT_EQ(manager.GetVolumeCount(), static_cast<int32_t>(expected.size() + 1));
    for (size_t i = 0; i < expected.size() && static_cast<int32_t>(i + 1) < manager.GetVolumeCount(); ++i) {
        SCOPED_TRACE(expected[i].label);
        const tagVolumeInfo& v = *manager.GetVolumeInfo(static_cast<int32_t>(i + 1));
        EXPECT_EQ(v.u32Kind, kVolumeFoundPartition);
        EXPECT_EQ(v.nFsType, expected[i].fsType);
        EXPECT_EQ(v.strLabel, expected[i].label);
        EXPECT_EQ(v.Extents[0].u64DeviceStart, expected[i].start);
        EXPECT_EQ(v.u64VolumeSectors, expected[i].sectors);
        EXPECT_EQ(v.Extents[0].u64Length, v.u64VolumeSectors);
    }
    manager.ClearVolumes();
    plat::ResetDeviceTable();
}

}  // namespace

// A disk whose partition table was wiped: the NTFS volume near its start and the FAT32 volume just after it are
// found with the start and size The Sleuth Kit sees (NTFS with its backup boot sector after the file system).
TEST(LostPartitions, FindsWipedNtfsAndFat32)
{
    std::string image = TestData("lost-partitions.img");
    EXPECT_EQ(FsstatSectors(image, 63) + 1, 65536u);
    EXPECT_EQ(FsstatSectors(image, 63 + 65536 + 63), 81920u);
    ExpectFoundVolumes(image, {{kFsNtfs, "LOSTNTFS", 63, 65536}, {kFsFat32, "LOSTFAT32", 63 + 65536 + 63, 81920}});
}

// Partitions as sfdisk places them today, on 1 MiB boundaries: a FAT32 volume at sector 2048 and an NTFS volume
// 1 MiB after its end, the partition table then wiped. Both are found, beyond the first sectors of their areas.
TEST(LostPartitions, FindsPartitionsOnMebibyteBoundaries)
{
    const std::string folder = testsupport::ScratchFolder("lost-aligned");
    const std::string image = folder + "/disk.img";
    const std::string ntfs = folder + "/ntfs.img";
    const uint64_t ntfsStart = 2048 + 131072 + 2048;
    int code = -1;
    testsupport::RunCommand(
        "truncate -s " + std::to_string(2400000ULL * 512) + " '" + image + "' && printf 'label: dos\\nstart=2048, " +
            "size=131072, type=c\\nstart=" + std::to_string(ntfsStart) + ", size=131072, type=7\\n' | " +
            "sfdisk -q '" + image + "' && mkfs.fat -F 32 -n ALIGNFAT --offset=2048 '" + image + "' 65536 " +
            ">/dev/null 2>&1 && truncate -s " + std::to_string(131072ULL * 512) + " '" + ntfs + "' && mkntfs -F -Q " +
            "-q -L ALIGNNTFS '" + ntfs + "' >/dev/null 2>&1 && dd if='" + ntfs + "' of='" + image + "' bs=512 seek=" +
            std::to_string(ntfsStart) + " conv=notrunc,sparse status=none && dd if=/dev/zero of='" + image +
            "' bs=1 seek=446 count=66 conv=notrunc status=none",
        &code);
    ASSERT_EQ(code, 0);
    // The total that mkfs.fat wrote (fsstat does not take a FAT32 volume this small).
    const std::string total = testsupport::RunCommand("od -An -tu4 -j " + std::to_string(2048 * 512 + 32) +
                                                      " -N4 '" + image + "'");
    ExpectFoundVolumes(image, {{kFsFat32, "ALIGNFAT", 2048, std::stoull(total)},
                               {kFsNtfs, "ALIGNNTFS", ntfsStart, FsstatSectors(image, ntfsStart) + 1}});
}

// Aligned sectors count on the disk, not in the area, and only in the area's first 64 MiB.
TEST(LostPartitions, AlignedSectorsAreTheDisksOwnInTheFirst64MiB)
{
    const std::string fat32 = testsupport::ScratchFolder("lost-aligned-small") + "/fat32.img";
    int code = -1;
    testsupport::RunCommand("mkfs.fat -C -F 32 '" + fat32 + "' 40000 >/dev/null 2>&1", &code);
    ASSERT_EQ(code, 0);
    struct {
        uint64_t areaStart;
        uint64_t at;
        bool found;
    } cases[] = {
        {0, 2048, true},
        {1000, 2048, true},           // 1048 sectors into the area, but on the disk's boundary
        {1000, 3048, false},          // 2048 sectors into the area, off the disk's boundary
        {0, 63 * 2048, true},         // the last boundary of the first 64 MiB
        {0, 64 * 2048, false},        // past it
        {2048, 2048 + 64 * 2048, false},
        {4096, 4096 + 63 * 2048, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        DiskImage disk(kBig);
        disk.PutFile(c.at, fat32);
        DiskImageDevice device(disk);
        std::vector<tagVolumeInfo> partitions;
        const bool added = KVolumeManager().SearchFreeArea(c.areaStart, kBig - c.areaStart, partitions, &device);
        EXPECT_EQ(added, c.found);
        if (added) {
            ASSERT_EQ(partitions.size(), 1u);
            EXPECT_EQ(partitions[0].Extents[0].u64DeviceStart, c.at);
        }
    }
}

TEST(LostPartitions, FreeAreas)
{
    struct Case {
        const char* what;
        std::vector<tagVolumeInfo> partitions;
        std::vector<std::pair<uint64_t, uint64_t>> expected;
    };
    const uint64_t gap = 0x200000;
    const Case cases[] = {
        {"blank disk: the whole disk", {}, {{0, kBig * 4}}},
        {"one partition at 63: nothing before it, the rest after it", {Partition(63, 1000)},
         {{1063, kBig * 4 - 1063}}},
        {"one partition at 2,097,152: the area before it", {Partition(0x200000, kBig * 4 - 0x200000)}, {{0, 0x200000}}},
        {"one partition just below 0x100000", {Partition(0xFFFFF, kBig * 4 - 0xFFFFF)}, {}},
        {"a gap of exactly 0x200000", {Partition(63, 1000), Partition(1063 + gap, kBig * 4 - 1063 - gap)},
         {{1063, gap}}},
        {"a gap one sector smaller", {Partition(63, 1000), Partition(1062 + gap, kBig * 4 - 1062 - gap)}, {}},
        {"the last partition reaches past the disk's end", {Partition(63, kBig * 5)}, {}},
        {"a partition nested in another leaves no area inside the outer one",
         {Partition(0, 3 * gap), Partition(10, 10), Partition(3 * gap, kBig * 4 - 3 * gap)}, {}},
    };
    DiskImage disk(kBig * 4);
    DiskImageDevice device(disk);
    for (const Case& c : cases) {
        std::vector<tagFreeArea> areas;
        KVolumeManager().GetFreeAreas(c.partitions, areas, &device);
        std::vector<std::pair<uint64_t, uint64_t>> got;
        for (const tagFreeArea& a : areas)
            got.emplace_back(a.u64First, a.u64Length);
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

// The NTFS volume's size comes from its boot sector, which a damaged or crafted disk can set to anything: only a
// file system of at least one sector that fits, with its backup boot sector, into the area from where it starts
// becomes a volume, and the search always ends.
TEST(LostPartitions, NtfsSizeMustFitTheArea)
{
    struct Case {
        const char* what;
        uint64_t total;
        uint64_t expectedLength;   // 0: nothing found
    };
    const Case cases[] = {
        {"as made", 32767, 32768},
        {"zero sectors", 0, 0},
        {"all ones: one more would wrap to an empty volume", ~0ULL, 0},
        {"up to the disk's last sector", kBig - 63 - 1, kBig - 63},
        {"one sector more than fits", kBig - 63, 0},
        {"more than the area", kBig * 2, 0},
    };
    DiskImage made(kBig);
    made.PutFile(63, TestData("ntfs.img"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DiskImage disk = made;
        disk.PutLe(63, 0x28, c.total, 8);
        DiskImageDevice device(disk);
        std::vector<tagVolumeInfo> found;
        KVolumeManager().ReadDisk(&device, found);
        if (c.expectedLength == 0) {
            EXPECT_TRUE(found.empty());
            continue;
        }
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].u32Kind, kVolumeFoundPartition);
        EXPECT_EQ(found[0].nFsType, kFsNtfs);
        EXPECT_EQ(found[0].Extents[0].u64DeviceStart, 63u);
        EXPECT_EQ(found[0].u64VolumeSectors, c.expectedLength);
        EXPECT_LT(device.ReadCalls(), 200u);
    }
}

// FAT32 boot sectors at every sixth sector (each one the backup of the one before), each a file system of six
// sectors whose root directory is an empty sector: every pass finds the next one, and the passes are bounded.
TEST(LostPartitions, PassesAreBounded)
{
    DiskImage disk(kBig);
    DiskImage boot(1);
    boot.Put(0, 0, std::string("\xEB\x58\x90MSWIN4.1", 11));
    boot.PutLe(0, 11, 512, 2);        // bytes per sector
    boot.PutLe(0, 13, 1, 1);          // sectors per cluster
    boot.PutLe(0, 14, 1, 2);          // reserved sectors
    boot.PutLe(0, 16, 1, 1);          // FATs
    boot.PutLe(0, 32, 6, 4);          // total sectors
    boot.PutLe(0, 36, 1, 4);          // sectors per FAT
    boot.PutLe(0, 44, 2, 4);          // root cluster
    boot.Put(0, 82, "FAT32   ");
    for (uint64_t s = 1; s < 1000; s += 6)
        disk.Put(s, 0, boot.Sector(0));
    DiskImageDevice device(disk);
    std::vector<tagVolumeInfo> found;
    KVolumeManager().ReadDisk(&device, found);
    ASSERT_EQ(found.size(), 64u);
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].Extents[0].u64DeviceStart, 1 + 6 * i);
        EXPECT_EQ(found[i].u64VolumeSectors, 6u);
    }
}

// A FAT32 boot sector passes only with a readable, plausible root directory and a backup at +6 that passes the
// field checks too.
TEST(LostPartitions, Fat32NeedsRootDirectoryAndBackup)
{
    DiskImage image(kBig);
    image.PutFile(1000, TestData("fat32.img"));
    const std::string bootSector = image.Sector(1000);
    KVolumeManager manager;
    struct Case {
        const char* what;
        void (*spoil)(DiskImage&, DiskImageDevice&);
        bool accepted;
    };
    const Case cases[] = {
        {"as made", [](DiskImage&, DiskImageDevice&) {}, true},
        {"backup boot sector blank", [](DiskImage& d, DiskImageDevice&) { d.Put(1006, 0, std::string(512, '\0')); },
         false},
        {"backup boot sector unreadable", [](DiskImage&, DiskImageDevice& dev) { dev.FailSector(1006); }, false},
        {"root directory holds garbage",
         [](DiskImage& d, DiskImageDevice&) { d.Put(1000 + 32 + 2 * 630, 0, std::string(32, '\xF6')); }, false},
    };
    for (const Case& c : cases) {
        DiskImage disk = image;
        DiskImageDevice device(disk);
        c.spoil(disk, device);
        EXPECT_EQ(manager.CheckFat32BootSector(1000, reinterpret_cast<const uint8_t*>(bootSector.data()), &device),
                  c.accepted)
            << c.what;
    }
}
