#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "diskimage.h"
#include "fakevolumeio.h"
#include "kernel/volume/kvolumemanager.h"
#include "platform/devicetable.h"
#include "platform/win32error.h"
#include "testpaths.h"

using testsupport::DiskImage;
using testsupport::GptPartition;
using testsupport::MakeGptDisk;
using testsupport::kGptBasicData;
using testsupport::kGptEfiSystem;
using testsupport::kGptRecovery;
using testsupport::kGptReserved;
using testsupport::TestData;

namespace {

class VolumeDiscovery : public ::testing::Test {
protected:
    void TearDown() override
    {
        KVolumeManager().ClearVolumes();
        KVolumeManager::SetInitBasicVolume(true);
        KVolumeManager::SetInitDynamicVolume(true);
        plat::ResetDeviceTable();
        ::unsetenv("VARDAMO_PLATFORM");
    }

    // Scans the devices given and returns a copy of the list (the list keeps its IVolumeIO objects).
    static std::vector<tagVolumeInfo> Scan(std::vector<plat::DeviceEntry> table)
    {
        plat::InjectDeviceTable(std::move(table));
        KVolumeManager manager;
        manager.ScanVolumes();
        std::vector<tagVolumeInfo> out(GetGlobalVolumeList().begin(), GetGlobalVolumeList().end());
        return out;
    }

    static std::vector<tagVolumeInfo> OfKind(const std::vector<tagVolumeInfo>& list, uint32_t kind)
    {
        std::vector<tagVolumeInfo> out;
        std::copy_if(list.begin(), list.end(), std::back_inserter(out),
                     [&](const tagVolumeInfo& v) { return v.u32Kind == kind; });
        return out;
    }

    static std::string Write(const DiskImage& image, const std::string& name)
    {
        std::string path = testsupport::ScratchFolder("discovery-" + name) + "/disk.img";
        EXPECT_TRUE(image.Write(path));
        return path;
    }
};

// The allocated partitions that mmls lists: (start, length) in table order. A partition table's entries are
// "table:slot" ("000:001"), a GUID partition table's their slot alone ("001").
std::vector<std::pair<uint64_t, uint64_t>> MmlsPartitions(const std::string& image, uint32_t sectorSize = 512)
{
    int code = 0;
    std::istringstream lines(testsupport::RunCommand(
        "mmls -b " + std::to_string(sectorSize) + " '" + image + "' 2>/dev/null", &code));
    std::vector<std::pair<uint64_t, uint64_t>> out;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string slot, kind;
        uint64_t start = 0, end = 0, length = 0;
        if (fields >> slot >> kind >> start >> end >> length &&
            ((kind.size() == 7 && kind[3] == ':') || kind.size() == 3) &&
            kind.find_first_not_of("0123456789:") == std::string::npos)
            out.emplace_back(start, length);
    }
    return out;
}

struct Listed {
    uint32_t kind;
    int32_t fsType;
    const char* letter;
    const char* label;
    uint32_t deviceType;
    uint32_t deviceIndex;
    uint64_t start;
    uint64_t length;
};

void ExpectList(const std::vector<tagVolumeInfo>& list, const std::vector<Listed>& expected)
{
    ASSERT_EQ(list.size(), expected.size());
    for (size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        const tagVolumeInfo& v = list[i];
        const Listed& e = expected[i];
        EXPECT_EQ(v.u32Kind, e.kind);
        EXPECT_EQ(v.nFsType, e.fsType);
        EXPECT_EQ(v.strDriveLetter, e.letter);
        EXPECT_EQ(v.strLabel, e.label);
        EXPECT_EQ(v.u64VolumeSectors, e.length);
        ASSERT_EQ(v.Extents.size(), 1u);
        EXPECT_EQ(v.Extents[0].u32DeviceType, e.deviceType);
        EXPECT_EQ(v.Extents[0].u32DeviceIndex, e.deviceIndex);
        EXPECT_EQ(v.Extents[0].u64DeviceStart, e.start);
        EXPECT_EQ(v.Extents[0].u64VolumeStart, 0u);
        EXPECT_EQ(v.Extents[0].u64Length, e.length);
        ASSERT_NE(v.pVolumeIO, nullptr);
        EXPECT_EQ(v.pVolumeIO->GetVolumeIndex(), i);
    }
}

}  // namespace

// Whole disks first, then the floppy, then each disk's volumes by their start; labels from the file systems,
// letters from the mount manager by serial. The floppy and the disk without a table carry the same serial
// (1234ABCD), so the mount manager's letter for that disk goes to neither: a clone never takes its twin's letter.
TEST_F(VolumeDiscovery, PartitionTablesFloppyAndLetters)
{
    auto list = Scan({{plat::kDeviceHardDisk, 0, TestData("mbr-mixed.img"), 0},
                      {plat::kDeviceHardDisk, 1, TestData("fat16.img"), 0},
                      {plat::kDeviceFloppy, 0, TestData("fat12-floppy.img"), 0}});
    ExpectList(list, {
                         {256, -1, "", "", 3, 0, 0, 131072},
                         {256, -1, "", "", 3, 1, 0, 16384},
                         {1, 1, "A:", "FLOPPY", 0, 0, 0, 2880},
                         {1, 6, "C:", "PRIMARY1", 3, 0, 2048, 32768},
                         {1, 7, "D:", "PRIMNTFS", 3, 0, 34816, 24576},
                         {1, 1, "E:", "LOGICAL5", 3, 0, 61440, 4096},
                         {1, -1, "", "", 3, 0, 67584, 4096},
                         {1, 6, "F:", "LOGICAL7", 3, 0, 73728, 16384},
                         {1, 7, "G:", "LOGNTFS", 3, 0, 92160, 24576},
                         {1, 6, "", "VARDAMO16", 3, 1, 0, 16384},
                     });
    // The same starts and lengths as The Sleuth Kit finds.
    std::vector<std::pair<uint64_t, uint64_t>> ours;
    for (const tagVolumeInfo& v : OfKind(list, kVolumeBasic))
        if (v.Extents[0].u32DeviceType == 3 && v.Extents[0].u32DeviceIndex == 0)
            ours.emplace_back(v.Extents[0].u64DeviceStart, v.Extents[0].u64Length);
    EXPECT_EQ(ours, MmlsPartitions(TestData("mbr-mixed.img")));

    // Without the floppy, the disk's volume is the only one with its serial and takes its letter.
    list = Scan({{plat::kDeviceHardDisk, 0, TestData("fat16.img"), 0}});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].strDriveLetter, "C:");
    // The same image attached twice: two volumes and two letters with one serial; none is given.
    list = Scan({{plat::kDeviceHardDisk, 0, TestData("fat16.img"), 0}, {plat::kDeviceHardDisk, 1, TestData("fat16.img"), 0}});
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[2].strDriveLetter, "");
    EXPECT_EQ(list[3].strDriveLetter, "");
}

TEST_F(VolumeDiscovery, DiskPartitionedByWindowsAgreesWithMmls)
{
    std::string image = testsupport::CommittedFixture("fs-images/mbr-win-512.raw.xz");
    ASSERT_FALSE(image.empty());
    auto list = Scan({{plat::kDeviceHardDisk, 0, image, 0}});
    std::vector<std::pair<uint64_t, uint64_t>> ours;
    for (const tagVolumeInfo& v : OfKind(list, kVolumeBasic)) {
        EXPECT_EQ(v.nFsType, -1);   // the partitions are not formatted
        ours.emplace_back(v.Extents[0].u64DeviceStart, v.Extents[0].u64Length);
    }
    auto theirs = MmlsPartitions(image);
    EXPECT_EQ(theirs.size(), 7u);
    EXPECT_EQ(ours, theirs);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0].u32Kind, kVolumeWholeDisk);
    EXPECT_EQ(list[0].u64VolumeSectors, 524288u);
}

namespace {

// A disk of a GUID partition table made in a scratch folder of its own.
std::string GptDisk(const std::string& name, uint32_t sectorSize, uint64_t diskSectors,
                    const std::vector<GptPartition>& parts)
{
    const std::string path = testsupport::ScratchFolder("gpt-" + name) + "/disk.img";
    std::string output;
    EXPECT_TRUE(MakeGptDisk(path, sectorSize, diskSectors, parts, output)) << output;
    return path;
}

// The shell command that sets four bytes of a file to all ones, at a byte offset.
std::string SmearCommand(const std::string& path, uint64_t offset)
{
    return "printf '\\377\\377\\377\\377' | dd of='" + path + "' bs=1 seek=" + std::to_string(offset) +
           " conv=notrunc status=none; ";
}

std::vector<std::pair<uint64_t, uint64_t>> Places(const std::vector<tagVolumeInfo>& volumes)
{
    std::vector<std::pair<uint64_t, uint64_t>> out;
    for (const tagVolumeInfo& v : volumes)
        out.emplace_back(v.Extents[0].u64DeviceStart, v.Extents[0].u64Length);
    return out;
}

}  // namespace

// A disk laid out as Windows lays one out today: every used entry of its GUID partition table is a volume, in
// table order, where mmls places it, with its file system, label and letter; the reserved partition holds none.
TEST_F(VolumeDiscovery, GuidPartitionTableListsEveryEntryAsMmlsDoes)
{
    const std::string disk = GptDisk("windows", 512, 163840,
                                         {{kGptEfiSystem, 2048, 8192, "fat16", "ESP"},
                                          {kGptReserved, 10240, 2048, "", ""},
                                          {kGptBasicData, 12288, 69632, "fat32", "GPTFAT32"},
                                          {kGptBasicData, 81920, 32768, "ntfs", "GPTNTFS"},
                                          {kGptRecovery, 114688, 16384, "ntfs", "RECOVERY"}});
    auto list = Scan({{plat::kDeviceHardDisk, 0, disk, 0}});
    ExpectList(list, {
                         {256, -1, "", "", 3, 0, 0, 163840},
                         {1, 6, "C:", "ESP", 3, 0, 2048, 8192},
                         {1, -1, "", "", 3, 0, 10240, 2048},
                         {1, 11, "D:", "GPTFAT32", 3, 0, 12288, 69632},
                         {1, 7, "E:", "GPTNTFS", 3, 0, 81920, 32768},
                         {1, 7, "F:", "RECOVERY", 3, 0, 114688, 16384},
                     });
    EXPECT_EQ(Places(OfKind(list, kVolumeBasic)), MmlsPartitions(disk));
}

// Disks of 4096-byte sectors keep the table's header in their sector 1 and count in their own sectors.
TEST_F(VolumeDiscovery, GuidPartitionTableOf4096ByteSectors)
{
    const std::string disk = GptDisk("4k", 4096, 40960,
                                         {{kGptBasicData, 256, 16384, "fat16", "FAT4K"},
                                          {kGptBasicData, 16640, 8192, "ntfs", "NTFS4K"}});
    std::vector<Listed> expected = {
        {256, -1, "", "", 3, 0, 0, 40960},
        {1, 6, "C:", "FAT4K", 3, 0, 256, 16384},
        {1, 7, "D:", "NTFS4K", 3, 0, 16640, 8192},
    };
    auto list = Scan({{plat::kDeviceHardDisk, 0, disk, 4096}});
    ExpectList(list, expected);
    EXPECT_EQ(Places(OfKind(list, kVolumeBasic)), MmlsPartitions(disk, 4096));
    // Its primary header damaged: the backup in the disk's last 4096-byte sector gives the same volumes.
    int code = -1;
    testsupport::RunCommand(SmearCommand(disk, 4096 + 40), &code);
    ASSERT_EQ(code, 0);
    ExpectList(Scan({{plat::kDeviceHardDisk, 0, disk, 4096}}), expected);
}

// The backup table at the disk's end stands in for a damaged header or entry array at its start (found where the
// primary header says when the disk has grown since). With both copies damaged nothing is listed from the table:
// the lost-partition search then finds the file systems themselves, where they are. An image cut short keeps its
// last partition up to its end.
TEST_F(VolumeDiscovery, GuidPartitionTableBackupAndDamage)
{
    // Room after the partitions for an area that the lost-partition search looks at.
    constexpr uint64_t kSectors = 2200000;
    const std::string made = GptDisk("damage", 512, kSectors,
                                         {{kGptBasicData, 2048, 69632, "fat32", "GPTFAT32"},
                                          {kGptBasicData, 73728, 32768, "ntfs", "GPTNTFS"}});
    const std::vector<std::pair<uint64_t, uint64_t>> partitions = {{2048, 69632}, {73728, 32768}};
    const uint64_t end = kSectors * 512;
    struct Case {
        const char* what;
        std::string damage;   // shell commands on the copy
        bool listed;
    };
    const std::string copy = testsupport::ScratchFolder("gpt-damage-copy") + "/disk.img";
    const auto smear = [&](uint64_t at) { return SmearCommand(copy, at); };
    const Case cases[] = {
        {"primary header", smear(512 + 40), true},
        {"primary header's signature", smear(512), true},
        {"primary entry array", smear(1024 + 32), true},
        {"primary entry array of a disk grown since", "truncate -s +1G '" + copy + "'; " + smear(1024 + 32), true},
        {"both headers", smear(512 + 40) + smear(end - 512 + 40), false},
        {"both entry arrays", smear(1024 + 32) + smear(end - 33 * 512 + 32), false},
        {"both headers' own sector numbers", smear(512 + 24) + smear(end - 512 + 24), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int code = -1;
        testsupport::RunCommand("cp --sparse=always '" + made + "' '" + copy + "' && " + c.damage, &code);
        ASSERT_EQ(code, 0);
        auto list = Scan({{plat::kDeviceHardDisk, 0, copy, 0}});
        if (c.listed) {
            EXPECT_EQ(Places(OfKind(list, kVolumeBasic)), partitions);
            EXPECT_TRUE(OfKind(list, kVolumeFoundPartition).empty());
        } else {
            EXPECT_TRUE(OfKind(list, kVolumeBasic).empty());
            for (const tagVolumeInfo& v : OfKind(list, kVolumeFoundPartition))
                EXPECT_NE(std::find_if(partitions.begin(), partitions.end(),
                                       [&](const auto& p) { return p.first == v.Extents[0].u64DeviceStart; }),
                          partitions.end());
            EXPECT_EQ(OfKind(list, kVolumeFoundPartition).size(), 2u);
        }
    }

    // Cut short inside its last partition, which now ends at the image's end; the backup table is gone.
    const std::string cut = testsupport::ScratchFolder("gpt-cut") + "/disk.img";
    int code = -1;
    testsupport::RunCommand("cp --sparse=always '" + made + "' '" + cut + "' && truncate -s " +
                                std::to_string(90000 * 512) + " '" + cut + "'",
                            &code);
    ASSERT_EQ(code, 0);
    auto list = Scan({{plat::kDeviceHardDisk, 0, cut, 0}});
    EXPECT_EQ(Places(OfKind(list, kVolumeBasic)),
              (std::vector<std::pair<uint64_t, uint64_t>>{{2048, 69632}, {73728, 90000 - 73728}}));
}

// Damaged tables: a boot indicator that is neither 0 nor 0x80, an extended record whose first entry is empty, a
// chain that links back to itself, an entry of no length, a count past the disk's end.
TEST_F(VolumeDiscovery, DamagedTablesAddNoFalseVolumes)
{
    std::string fat = TestData("fat16.img");
    struct Case {
        const char* what;
        void (*build)(DiskImage&);
        std::vector<std::pair<uint64_t, uint64_t>> expected;
    };
    const Case cases[] = {
        {"boot indicator 0x01: no partition table",
         [](DiskImage& d) {
             d.SetEntry(0, 0, 0x80, 0x06, 63, 16384);
             d.SetEntry(0, 1, 0x01, 0x06, 20000, 1000);
         },
         {}},
        {"an extended record with an empty first entry adds no volume, its link is followed",
         [](DiskImage& d) {
             d.SetEntry(0, 0, 0x00, 0x05, 30000, 10000);
             d.SetEntry(30000, 0, 0x00, 0x00, 63, 500);
             d.SetEntry(30000, 1, 0x00, 0x05, 2000, 3000);
             d.SetEntry(32000, 0, 0x00, 0x06, 63, 2000);
         },
         {{32063, 2000}}},
        {"a chain linking back to itself lists its volume once",
         [](DiskImage& d) {
             d.SetEntry(0, 0, 0x00, 0x0F, 30000, 10000);
             d.SetEntry(30000, 0, 0x00, 0x06, 63, 2000);
             d.SetEntry(30000, 1, 0x00, 0x05, 0, 10000);
         },
         {{30063, 2000}}},
        {"entries of no type, no length, or past the disk's end",
         [](DiskImage& d) {
             d.SetEntry(0, 0, 0x00, 0x06, 63, 0);
             d.SetEntry(0, 1, 0x00, 0x00, 100, 100);
             d.SetEntry(0, 2, 0x00, 0x06, 40000, 100);
             d.SetEntry(0, 3, 0x00, 0x06, 200, 100);
         },
         {{200, 100}}},
        {"a primary or logical partition whose count runs past the disk's end ends at the disk's end",
         [](DiskImage& d) {
             d.SetEntry(0, 0, 0x00, 0x06, 200, 0xFFFFFFFF);
             d.SetEntry(0, 1, 0x00, 0x05, 30000, 10000);
             d.SetEntry(30000, 0, 0x00, 0x06, 63, 1000000);
         },
         {{200, 39800}, {30063, 9937}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DiskImage disk(40000);
        c.build(disk);
        auto list = Scan({{plat::kDeviceHardDisk, 0, Write(disk, "damaged"), 0}});
        std::vector<std::pair<uint64_t, uint64_t>> found;
        for (const tagVolumeInfo& v : OfKind(list, kVolumeBasic))
            found.emplace_back(v.Extents[0].u64DeviceStart, v.Extents[0].u64Length);
        EXPECT_EQ(found, c.expected);
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list[0].u32Kind, kVolumeWholeDisk);
    }
}

// The two switches: a disk whose only partition is dynamic is read as basic only with the dynamic switch off;
// with both off only whole disks are listed and floppies are not even opened.
TEST_F(VolumeDiscovery, DiscoverySwitches)
{
    DiskImage disk(20000);
    disk.SetEntry(0, 0, 0x00, 0x42, 63, 19937);
    disk.PutFile(63, TestData("fat16.img"));
    std::vector<plat::DeviceEntry> table = {{plat::kDeviceHardDisk, 0, Write(disk, "switches"), 0},
                                            {plat::kDeviceFloppy, 0, TestData("fat12-floppy.img"), 0}};
    struct Case {
        bool basic, dynamic;
        std::vector<uint32_t> kinds;
    };
    for (const Case& c : {Case{true, true, {256, 1}}, Case{true, false, {256, 1, 1}}, Case{false, true, {256}},
                          Case{false, false, {256}}}) {
        KVolumeManager::SetInitBasicVolume(c.basic);
        KVolumeManager::SetInitDynamicVolume(c.dynamic);
        EXPECT_EQ(KVolumeManager::GetInitBasicVolume(), c.basic);
        EXPECT_EQ(KVolumeManager::GetInitDynamicVolume(), c.dynamic);
        std::vector<uint32_t> kinds;
        for (const tagVolumeInfo& v : Scan(table))
            kinds.push_back(v.u32Kind);
        EXPECT_EQ(kinds, c.kinds) << "basic " << c.basic << " dynamic " << c.dynamic;
    }
}

// An entry that cannot be opened leaves the list at once, and the next entry takes its place and its index.
TEST_F(VolumeDiscovery, EntriesThatCannotOpenLeaveTheList)
{
    plat::InjectDeviceTable({{plat::kDeviceHardDisk, 0, TestData("fat16.img"), 0}});
    std::vector<tagVolumeInfo> list(3);
    for (tagVolumeInfo& v : list) {
        v.u32Kind = kVolumeBasic;
        v.Extents = {{0, 3, 0, 0, 0, 100}};
        v.u64VolumeSectors = 100;
    }
    list[1].u32Kind = kVolumeAssembling;
    list[2].Extents[0].u64DeviceStart = 7;
    KVolumeManager manager;
    std::vector<IVolumeIO*> volumes;
    manager.OpenVolumes(volumes, list);
    ASSERT_EQ(volumes.size(), 2u);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].Extents[0].u64DeviceStart, 7u);
    EXPECT_EQ(volumes[1]->GetVolumeIndex(), 1u);
    manager.DeleteVolumes(volumes);
    EXPECT_TRUE(volumes.empty());
    for (uint32_t kind : {0u, 7u, 17u, 255u, 0xFFFFFFFFu}) {
        list[0].u32Kind = kind;
        EXPECT_EQ(manager.CreateVolumeIO(list[0], 0), nullptr) << kind;
    }
}

// Letters by serial: a letter goes to a volume only when exactly one volume and exactly one letter carry the
// serial; letters left over are counted.
TEST_F(VolumeDiscovery, LettersNeedOneVolumeAndOneLetterPerSerial)
{
    auto fatVolume = [](uint32_t serial) {
        std::vector<uint8_t> bytes(512 * 4, 0);
        std::memcpy(bytes.data() + 54, "FAT16   ", 8);
        for (int i = 0; i < 4; ++i)
            bytes[39 + i] = static_cast<uint8_t>(serial >> (8 * i));
        return std::make_unique<testsupport::FakeVolumeIO>(bytes);
    };
    struct Case {
        const char* what;
        std::vector<std::string> disks;        // attached: each a letter of serial 1234ABCD
        std::vector<uint32_t> volumeSerials;
        std::vector<std::string> letters;
        uint32_t surplus;
    };
    std::string fat = TestData("fat16.img");
    const Case cases[] = {
        {"one volume, one letter", {fat}, {0x1234ABCD, 0x11111111}, {"C:", ""}, 0},
        {"two volumes, one letter", {fat}, {0x1234ABCD, 0x1234ABCD}, {"", ""}, 1},
        {"one volume, two letters", {fat, fat}, {0x1234ABCD}, {""}, 2},
        {"no volume for the letter", {fat}, {0x22222222}, {""}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<plat::DeviceEntry> table;
        for (const std::string& path : c.disks)
            table.push_back({plat::kDeviceHardDisk, static_cast<int32_t>(table.size()), path, 0});
        plat::InjectDeviceTable(table);
        std::vector<std::unique_ptr<testsupport::FakeVolumeIO>> owned;
        std::vector<IVolumeIO*> volumes;
        std::vector<tagVolumeInfo> list(c.volumeSerials.size());
        for (size_t i = 0; i < c.volumeSerials.size(); ++i) {
            owned.push_back(fatVolume(c.volumeSerials[i]));
            volumes.push_back(owned.back().get());
        }
        EXPECT_EQ(KVolumeManager().MatchDriveLetters(list, volumes), c.surplus);
        for (size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(list[i].strDriveLetter, c.letters[i]) << i;
    }
}

// The Windows 9x device classes find the same volumes through their BIOS and driver stand-ins.
TEST_F(VolumeDiscovery, Windows9xPathFindsTheSameVolumes)
{
    std::vector<plat::DeviceEntry> table = {{plat::kDeviceHardDisk, 0, TestData("mbr-mixed.img"), 0},
                                            {plat::kDeviceFloppy, 0, TestData("fat12-floppy.img"), 0}};
    auto nt = Scan(table);
    ::setenv("VARDAMO_PLATFORM", "win9x", 1);
    auto win9x = Scan(table);
    ::unsetenv("VARDAMO_PLATFORM");
    ASSERT_EQ(nt.size(), win9x.size());
    ASSERT_GE(nt.size(), 8u);
    for (size_t i = 1; i < nt.size(); ++i) {   // the whole disk's size differs: the BIOS counts whole cylinders
        SCOPED_TRACE(i);
        EXPECT_EQ(win9x[i].u32Kind, nt[i].u32Kind);
        EXPECT_EQ(win9x[i].nFsType, nt[i].nFsType);
        EXPECT_EQ(win9x[i].strLabel, nt[i].strLabel);
        EXPECT_EQ(win9x[i].strDriveLetter, nt[i].strDriveLetter);
        EXPECT_EQ(win9x[i].Extents[0].u64DeviceStart, nt[i].Extents[0].u64DeviceStart);
        EXPECT_EQ(win9x[i].u64VolumeSectors, nt[i].u64VolumeSectors);
    }
    EXPECT_EQ(win9x[0].u64VolumeSectors, 131040u);   // 130 cylinders of 16 heads and 63 sectors
}

namespace {

class RecordingClient : public IProgress_Client {
public:
    void SetStage(uint16_t stage) override { stages.push_back(stage); }
    void SetMaxValue(uint64_t max) override { maxValue = max; }
    void SetValue(uint64_t value) override { values.push_back(value); }
    void BeginProgress() override { ++begins; }
    void EndProgress() override { ++ends; }
    std::vector<uint16_t> stages;
    uint64_t maxValue = 0;
    std::vector<uint64_t> values;
    int begins = 0, ends = 0;
};

}  // namespace

// Progress: stage 0, 194 announced, one step per floppy index and disk index, and per index that is not kept.
TEST_F(VolumeDiscovery, ReportsProgressInSteps)
{
    plat::InjectDeviceTable({{plat::kDeviceHardDisk, 0, TestData("mbr-mixed.img"), 0}});
    RecordingClient client;
    KVolumeManager manager;
    manager.SetClient(&client);
    manager.ScanVolumes();
    manager.SetClient(nullptr);
    EXPECT_EQ(client.stages, std::vector<uint16_t>{0});
    EXPECT_EQ(client.maxValue, 194u);
    EXPECT_EQ(client.begins, 1);
    EXPECT_EQ(client.ends, 1);
    ASSERT_EQ(client.values.size(), 2u + 64u + 63u);   // the one fixed disk is kept and takes no step
    for (size_t i = 0; i < client.values.size(); ++i)
        EXPECT_EQ(client.values[i], i + 1);
}

// The list is built aside: while a scan reports, the old list is there whole, and a scan run from inside its
// progress report (a nested rescan) leaves each volume listed once.
TEST_F(VolumeDiscovery, ANewListReplacesTheOldOneWhole)
{
    const std::vector<tagVolumeInfo> once = Scan({{plat::kDeviceHardDisk, 0, TestData("mbr-mixed.img"), 0}});
    ASSERT_GT(once.size(), 1u);

    class NestingClient : public RecordingClient {
    public:
        void SetValue(uint64_t value) override
        {
            counts.push_back(KVolumeManager().GetVolumeCount());
            if (value == 10) {
                KVolumeManager inner;
                inner.ScanVolumes();
            }
        }
        std::vector<int32_t> counts;
    } client;
    KVolumeManager manager;
    manager.SetClient(&client);
    manager.ScanVolumes();
    manager.SetClient(nullptr);

    ASSERT_FALSE(client.counts.empty());
    for (int32_t count : client.counts)
        EXPECT_EQ(count, static_cast<int32_t>(once.size()));
    ASSERT_EQ(manager.GetVolumeCount(), static_cast<int32_t>(once.size()));
    for (size_t i = 0; i < once.size(); ++i) {
        EXPECT_EQ(manager.GetVolumeInfo(static_cast<int32_t>(i))->Extents[0].u64DeviceStart,
                  once[i].Extents[0].u64DeviceStart);
        EXPECT_NE(manager.GetVolumeIO(static_cast<int32_t>(i)), nullptr);
    }
}

namespace {

std::string Harness(const std::string& disks, const std::string& args, int* exitCode)
{
    return testsupport::RunCommand("VARDAMO_DISKS='" + disks + "' '" VARDAMO_HARNESS "' " + args + " 2>/dev/null",
                                   exitCode);
}

}  // namespace

TEST(VolumeHarness, ListsTheVolumesTabSeparated)
{
    int code = -1;
    std::string out = Harness(TestData("mbr-mixed.img") + ";A:" + TestData("fat12-floppy.img"), "volumes", &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out,
              "0\t256\t-1\t-\t\t131072\t0\t3:0:0:0:131072\n"
              "1\t1\t1\tA:\tFLOPPY\t2880\t0\t0:0:0:0:2880\n"
              "2\t1\t6\tC:\tPRIMARY1\t32768\t0\t3:0:2048:0:32768\n"
              "3\t1\t7\tD:\tPRIMNTFS\t24576\t0\t3:0:34816:0:24576\n"
              "4\t1\t1\tE:\tLOGICAL5\t4096\t0\t3:0:61440:0:4096\n"
              "5\t1\t-1\t-\t\t4096\t0\t3:0:67584:0:4096\n"
              "6\t1\t6\tF:\tLOGICAL7\t16384\t0\t3:0:73728:0:16384\n"
              "7\t1\t7\tG:\tLOGNTFS\t24576\t0\t3:0:92160:0:24576\n");
    EXPECT_EQ(Harness("", "volumes", &code), "");
    EXPECT_EQ(code, 0);
}

// readvol reads a listed volume, or a bare image given by path, through its IVolumeIO; never past its end.
TEST(VolumeHarness, ReadsAVolumeByIndexOrImage)
{
    std::string disk = TestData("mbr-mixed.img");
    std::string image = testsupport::ReadWholeFile(disk);
    int code = -1;
    std::string out = Harness(disk, "readvol 2 24000 576", &code);   // D:, its last 576 sectors
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(out == image.substr((34816 + 24000) * 512, 576 * 512));

    std::string fat = TestData("fat16.img");
    out = Harness("", "readvol --image '" + fat + "' 16382 2", &code);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(out == testsupport::ReadWholeFile(fat).substr(16382 * 512));

    for (const char* args : {"readvol 2 24000 577", "readvol 99 0 1", "readvol x 0 1", "readvol --image", "readvol 2 0",
                             "readvol --image /nonexistent 0 1"}) {
        Harness(disk, args, &code);
        EXPECT_EQ(code, 2) << args;
    }
}
