/*
 * Checks the device layer from plain arithmetic up to the command-line harness: how a sector
 * total, a geometry and a display name are chosen, and which codes opening and reading give. Tests
 * that need a device inject a table that ties a device type and index to an image file, open it,
 * and compare what is read with the bytes of that file. The injected table is shared by the whole
 * process, so it has to be in place before a device is opened. The harness tests start a separate
 * process instead and hand it the disks in an environment variable.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/volume/kbasicvolumeio.h"
#include "kernel/device/kdeviceiont.h"
#include "kernel/device/kdevicemanager.h"
#include "platform/devicetable.h"
#include "platform/win32error.h"
#include "testpaths.h"

using testsupport::TestData;

namespace {

constexpr size_t kSectorBytes = 512;

class DeviceIO : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so a table injected by one test can't leak into the next.
    void TearDown() override { plat::ResetDeviceTable(); }

    // A device of the injected table, opened; null (and a test failure) when that fails.
    IDeviceIO* OpenDevice(uint32_t type, int32_t index)
    {
        // The manager is a temporary, yet the device outlives it: the list of devices doesn't
        // belong to one manager object, so another temporary can destroy the device later. The
        // caller has to do that.
        IDeviceIO* pDevice = KDeviceManager().CreateDevice();
        EXPECT_NE(pDevice, nullptr);
        if (pDevice == nullptr)
            return nullptr;
        uint32_t code = pDevice->Open(type, index);
        EXPECT_EQ(code, 0u) << "type " << type << " index " << index;
        if (code != 0) {
            // A device that failed to open is still listed, so it is destroyed here; the caller
            // gets null and has nothing to release.
            KDeviceManager().DestroyDevice(pDevice);
            return nullptr;
        }
        return pDevice;
    }
};

}  // namespace

// The product of cylinders, heads and sectors per track is the lower bound and one more cylinder
// the upper one: 1000 x 255 x 63 = 16065000, plus 16065 is 16081065. The byte length divided by
// the sector size is taken when it lies in that range, else the capacity when it does, else the
// product. So 16081066 is refused by a single sector.
TEST(DeviceGeometry, TotalSectorPrecedence)
{
    struct Case {
        const char* what;
        uint64_t cylinders;
        uint32_t heads, perTrack, bytesPerSector;
        uint64_t capacity, lengthBytes, expected;
    };
    // With zero cylinders the range runs from 0 to one cylinder, and 409600 bytes of 4096-byte
    // sectors give 100, where dividing by 512 would give 800. The product of the last row exceeds
    // 64 bits; wrapped, it could pass for a plausible smaller disk.
    const Case cases[] = {
        {"length and capacity agree with the cylinders", 1000, 255, 63, 512, 16065000, 8225280000ULL, 16065000},
        {"length fails, capacity beyond upper", 1000, 255, 63, 512, 16081066, 0, 16065000},
        {"length fails, capacity within one cylinder", 1000, 255, 63, 512, 16070000, 0, 16070000},
        {"capacity below the product is ignored", 1000, 255, 63, 512, 16000000, 0, 16065000},
        {"length wins over capacity", 1000, 255, 63, 512, 16070000, 16075000ULL * 512, 16075000},
        {"length beyond upper is ignored", 1000, 255, 63, 512, 16070000, 16081066ULL * 512, 16070000},
        {"4096-byte sectors: the length counts bytes", 1000, 255, 63, 4096, 16065000, 16065000ULL * 4096, 16065000},
        {"small disk of 4096-byte sectors is not taken for 8x", 0, 255, 63, 4096, 100, 100 * 4096, 100},
        {"no capacity, no length: the product", 7, 16, 63, 512, 0, 0, 7056},
        {"absurd cylinders saturate instead of wrapping", ~0ULL, 255, 63, 512, 0, 0, ~0ULL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseTotalSectors(c.cylinders, c.heads, c.perTrack, c.bytesPerSector, c.capacity, c.lengthBytes),
                  c.expected)
            << c.what;
}

// The total is the byte length in whole sectors, and the cylinders are that total divided by heads
// x sectors per track. 20000 / (16 x 63) gives 19 cylinders, and the 848 sectors left over still
// count in the total.
TEST(DeviceGeometry, FromPlatformFacts)
{
    struct Case {
        const char* what;
        uint32_t type;
        plat::DeviceFacts facts;
        tagDeviceGeometry expected;
    };
    auto facts = [](uint64_t bytes, uint32_t sectorSize, bool hasGeometry, uint32_t heads, uint32_t perTrack) {
        plat::DeviceFacts f;
        f.byteLength = bytes;
        f.sectorSize = sectorSize;
        f.hasGeometry = hasGeometry;
        f.heads = heads;
        f.sectorsPerTrack = perTrack;
        return f;
    };
    // The two totals measure the same bytes in different units: 32 MiB are 8192 sectors of 4096
    // bytes, or 65536 of 512. In the last row 1000000 / 512 is 1953.125, and only the incomplete
    // sector is dropped.
    const Case cases[] = {
        {"disk of 1000 whole cylinders", 3, facts(8225280000ULL, 512, false, 0, 0),
         {1000, 255, 63, 512, 16065000, 16065000}},
        {"image smaller than a cylinder keeps its size", 3, facts(6 << 20, 512, false, 0, 0),
         {0, 255, 63, 512, 12288, 12288}},
        {"system geometry, size not whole cylinders", 3, facts(20000 * 512ULL, 512, true, 16, 63),
         {19, 16, 63, 512, 20000, 20000}},
        {"4096-byte sectors", 3, facts(32 << 20, 4096, false, 0, 0), {0, 255, 63, 4096, 8192, 65536}},
        {"standard floppy", 0, facts(1474560, 512, true, 2, 18), {80, 2, 18, 512, 2880, 2880}},
        {"odd-sized floppy image is not cut to whole cylinders", 0, facts(1000000, 512, false, 0, 0),
         {0, 255, 63, 512, 1953, 1953}},
    };
    for (const Case& c : cases) {
        tagDeviceGeometry g = ComputeDeviceGeometry(c.facts, c.type);
        EXPECT_EQ(g.u32Cylinders, c.expected.u32Cylinders) << c.what;
        EXPECT_EQ(g.u32TracksPerCylinder, c.expected.u32TracksPerCylinder) << c.what;
        EXPECT_EQ(g.u32SectorsPerTrack, c.expected.u32SectorsPerTrack) << c.what;
        EXPECT_EQ(g.u32BytesPerSector, c.expected.u32BytesPerSector) << c.what;
        EXPECT_EQ(g.u64TotalSectors, c.expected.u64TotalSectors) << c.what;
        EXPECT_EQ(g.u64TotalSectors512, c.expected.u64TotalSectors512) << c.what;
    }
}

// Blanks and tabs around vendor and product are stripped, and one blank joins the parts. An
// unknown bus adds no suffix. With both parts empty the suffix keeps its leading blank, so the
// result starts with a space.
TEST(DeviceName, VendorProductBus)
{
    EXPECT_EQ(ComposeDeviceName("", "disk.img", plat::kBusUnknown), "disk.img");
    EXPECT_EQ(ComposeDeviceName(" ATA\t", "\tSSD 860  ", plat::kBusScsi), "ATA SSD 860 SCSI Disk Device");
    EXPECT_EQ(ComposeDeviceName("", "Flash", plat::kBusUsb), "Flash USB Device");
    EXPECT_EQ(ComposeDeviceName("HBA", "Array", plat::kBusFibre), "HBA Array Fibre Device");
    EXPECT_EQ(ComposeDeviceName("", "", plat::kBusRaid), " RAID Device");
}

// The code depends on the type: floppies, unknown types and letters out of range give
// kInvalidParameter, while absent hard disks, CD-ROM drives and unmounted letters give
// kFileNotFound, even for a disk index of -1.
TEST_F(DeviceIO, OpenCodes)
{
    plat::InjectDeviceTable({{plat::kDeviceHardDisk, 0, TestData("fat16.img"), 0}});
    struct Case {
        uint32_t type;
        int32_t index;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, 2, win32::kInvalidParameter},   // only A: and B:
        {0, -1, win32::kInvalidParameter},
        {0, 0, win32::kInvalidParameter},   // no floppy in A:
        {1, 0, win32::kInvalidParameter},   // no such type
        {2, 0, win32::kInvalidParameter},
        {6, 0, win32::kInvalidParameter},
        {3, 1, win32::kFileNotFound},       // absent physical drive
        {3, -1, win32::kFileNotFound},
        {4, 0, win32::kFileNotFound},       // CD-ROM drives are never listed
        {5, 24, win32::kInvalidParameter},  // past Z:
        {5, -1, win32::kInvalidParameter},
        {5, 1, win32::kFileNotFound},       // D: is not mounted
        {5, 0, win32::kSuccess},            // C: is the disk's FAT volume
        {3, 0, win32::kSuccess},
    };
    // One object serves all the rows, so a refused Open must leave it usable for the next. The two
    // successes stand side by side, which checks that an open device can be reopened as another
    // type without a Close.
    KDeviceIONT device;
    for (const Case& c : cases) {
        EXPECT_EQ(device.Open(c.type, c.index), c.expected) << "type " << c.type << " index " << c.index;
        EXPECT_EQ(device.IsOpen(), c.expected == 0);
        EXPECT_EQ(device.GetIndex(), c.expected == 0 ? c.index : -1);
    }
}

// A read fails differently before the first Open and after Close. At first the total is 0, so
// sector 0 is out of range; after Close the missing handle is reported instead, which shows that
// sector 0 still passes the range check.
TEST_F(DeviceIO, ClosedDeviceAnswersNothing)
{
    plat::InjectDeviceTable({{plat::kDeviceHardDisk, 0, TestData("fat16.img"), 0}});
    KDeviceIONT device;
    uint8_t sector[512];
    tagDeviceGeometry geometry;
    std::string name;
    uint32_t type = 0;
    EXPECT_EQ(device.ReadSectors(0, sector, 1), win32::kEndOfMedia);   // never opened: its total is 0
    EXPECT_EQ(device.GetGeometry(geometry), win32::kDeviceNotOpen);
    EXPECT_EQ(device.GetName(name), win32::kDeviceNotOpen);
    // GetType succeeds on a closed device too and writes ~0 as the type, so its return code
    // doesn't tell whether a device is open.
    EXPECT_EQ(device.GetType(type), 0u);
    EXPECT_EQ(type, ~0u);
    EXPECT_FALSE(device.IsRemovable());

    ASSERT_EQ(device.Open(3, 0), 0u);
    EXPECT_EQ(device.GetType(type), 0u);
    EXPECT_EQ(type, 3u);
    ASSERT_EQ(device.Close(), 0u);
    EXPECT_EQ(device.GetIndex(), -1);
    EXPECT_EQ(device.ReadSectors(0, sector, 1), win32::kInvalidHandle);
    EXPECT_EQ(device.GetGeometry(geometry), win32::kDeviceNotOpen);
}

TEST_F(DeviceIO, ReadsUpToTheLastSectorAndNeverPastIt)
{
    struct Disk {
        const char* image;
        uint32_t bytesPerSector;
        uint64_t sectors;
    };
    for (const Disk& disk : {Disk{"fat16.img", 512, 16384}, Disk{"fat16-4k.img", 4096, 8192}}) {
        SCOPED_TRACE(disk.image);
        std::string path = TestData(disk.image);
        std::string image = testsupport::ReadWholeFile(path);
        const uint64_t last = disk.sectors - 1;
        const size_t bps = disk.bytesPerSector;
        ASSERT_EQ(image.size(), disk.sectors * bps);
        plat::InjectDeviceTable({{plat::kDeviceHardDisk, 0, path, disk.bytesPerSector}});
        IDeviceIO* pDevice = OpenDevice(3, 0);
        ASSERT_NE(pDevice, nullptr);
        tagDeviceGeometry geometry;
        ASSERT_EQ(pDevice->GetGeometry(geometry), 0u);
        EXPECT_EQ(geometry.u32BytesPerSector, disk.bytesPerSector);
        EXPECT_EQ(geometry.u64TotalSectors, disk.sectors);
        EXPECT_EQ(geometry.u64TotalSectors512, disk.sectors * (bps / 512));

        // Buffers of exactly the sectors asked for: the sanitizer build sees any overflow.
        std::vector<uint8_t> buffer(bps);
        ASSERT_EQ(pDevice->ReadSectors(last, buffer.data(), 1), 0u);
        EXPECT_EQ(std::string(buffer.begin(), buffer.end()), image.substr(last * bps));

        struct Case {
            uint64_t first;
            uint32_t count;
        };
        // A range is refused as a whole even where it begins on the disk: {last - 3, 10} starts
        // with four valid sectors. For {~0 - 2, 4} the sum wraps to 1, which a plain comparison
        // with the total would accept. In the last row 2^55 x 512 is 2^64, so the byte offset
        // would become 0 and the start of the disk would be read.
        const Case pastTheEnd[] = {
            {last + 1, 1},              // one past the last sector
            {last, 2},                  // across it
            {last - 3, 10},
            {~0ULL, 1},                 // first + count would wrap to 0
            {~0ULL - 2, 4},
            {1, 0xFFFFFFFFu},           // a count that a signed number would make negative
            {0x0080000000000000ULL, 1}, // first x bytes per sector would wrap
        };
        for (const Case& c : pastTheEnd) {
            std::vector<uint8_t> sentinel(bps, 0xC5);
            EXPECT_EQ(pDevice->ReadSectors(c.first, sentinel.data(), c.count), win32::kEndOfMedia) << c.first;
            EXPECT_EQ(sentinel, std::vector<uint8_t>(bps, 0xC5)) << "the buffer was written for " << c.first;
        }
        EXPECT_EQ(pDevice->ReadSectors(last + 1, buffer.data(), 0), 0u);   // nothing at the very end
        EXPECT_TRUE(KDeviceManager().DestroyDevice(pDevice));
    }
}

// Volume sector n is device sector n + 1, and the device ends at sector 8191. Hence 8191 sectors
// from volume sector 0 can be read although the volume has 4000, while volume sector 8191 would be
// device sector 8192 and fails.
TEST_F(DeviceIO, BasicVolumeOf4096ByteSectors)
{
    std::string path = TestData("fat16-4k.img");
    std::string image = testsupport::ReadWholeFile(path);
    ASSERT_EQ(image.size(), 8192u * 4096);
    plat::InjectDeviceTable({{plat::kDeviceHardDisk, 0, path, 4096}});

    // A partition of 4000 sectors one sector in: a basic volume reads the device's own sectors, and past its
    // own end the sectors that follow on the device.
    tagVolumeInfo info;
    info.u32Kind = kVolumeBasic;
    info.Extents.push_back({0, 3, 0, 1, 0, 4000});
    info.u64VolumeSectors = 4000;
    KBasicVolumeIO volume;
    ASSERT_TRUE(volume.Open(info, 0));
    tagDeviceGeometry geometry;
    ASSERT_EQ(volume.GetGeometry(geometry), 0u);
    EXPECT_EQ(geometry.u32BytesPerSector, 4096u);
    EXPECT_EQ(geometry.u64TotalSectors, 4000u);
    EXPECT_EQ(geometry.u64TotalSectors512, 32000u);
    EXPECT_EQ(geometry.u32Cylinders, 0u);
    std::vector<uint8_t> one(4096, 0xC5);
    std::vector<uint8_t> all(8191ULL * 4096);
    ASSERT_EQ(volume.ReadSectors(0, all.data(), 8191), 0u);
    EXPECT_EQ(std::string(all.begin(), all.end()), image.substr(4096, all.size()));
    EXPECT_EQ(volume.ReadSectors(8191, one.data(), 1), win32::kEndOfMedia);   // past the device's end
    EXPECT_EQ(volume.ReadSectors(~0ULL, one.data(), 1), win32::kEndOfMedia);  // start + first would wrap to 0
    EXPECT_EQ(one, std::vector<uint8_t>(4096, 0xC5));
}

// The 2880 sectors split into 80 x 2 x 18. The name is a fixed text, not the image's file name as
// for a hard disk.
TEST_F(DeviceIO, FloppyFacts)
{
    plat::InjectDeviceTable({{plat::kDeviceFloppy, 1, TestData("fat12-floppy.img"), 0}});
    IDeviceIO* pDevice = OpenDevice(0, 1);
    ASSERT_NE(pDevice, nullptr);
    tagDeviceGeometry geometry;
    ASSERT_EQ(pDevice->GetGeometry(geometry), 0u);
    EXPECT_EQ(geometry.u32Cylinders, 80u);
    EXPECT_EQ(geometry.u32TracksPerCylinder, 2u);
    EXPECT_EQ(geometry.u32SectorsPerTrack, 18u);
    EXPECT_EQ(geometry.u64TotalSectors, 2880u);
    std::string name;
    EXPECT_EQ(pDevice->GetName(name), 0u);
    EXPECT_EQ(name, "Floppy Disk");
    EXPECT_TRUE(pDevice->IsRemovable());
    KDeviceManager().DestroyDevice(pDevice);
}

// A drive letter is a device of its own: the volume behind it, from its first sector to its last.
TEST_F(DeviceIO, DriveLetterReadsItsVolume)
{
    std::string path = TestData("mbr-mixed.img");
    std::string image = testsupport::ReadWholeFile(path);
    plat::InjectDeviceTable({{plat::kDeviceHardDisk, 0, path, 0}});
    IDeviceIO* pDevice = OpenDevice(5, 1);   // D:, the NTFS primary at sector 34816
    ASSERT_NE(pDevice, nullptr);
    tagDeviceGeometry geometry;
    ASSERT_EQ(pDevice->GetGeometry(geometry), 0u);
    EXPECT_EQ(geometry.u64TotalSectors, 24576u);
    std::vector<uint8_t> buffer(2 * kSectorBytes);
    // Volume sector 24574 lies at 34816 + 24574 = 59390 on the disk.
    ASSERT_EQ(pDevice->ReadSectors(24574, buffer.data(), 2), 0u);
    EXPECT_TRUE(std::string(buffer.begin(), buffer.end()) == image.substr((34816 + 24574) * kSectorBytes, 1024));
    ASSERT_EQ(pDevice->ReadSectors(0, buffer.data(), 1), 0u);
    EXPECT_TRUE(std::string(buffer.begin(), buffer.begin() + 512) == image.substr(34816 * kSectorBytes, 512));
    // A drive letter ends with its volume, whereas KBasicVolumeIO in the test above reads on to
    // the end of the device.
    EXPECT_EQ(pDevice->ReadSectors(24575, buffer.data(), 2), win32::kEndOfMedia);
    KDeviceManager().DestroyDevice(pDevice);
}

TEST_F(DeviceIO, OpensTheDeviceReadOnly)
{
    namespace fs = std::filesystem;
    // The links in /proc/self/fd hold resolved paths, so without canonical() a link might not
    // match.
    fs::path image = fs::canonical(TestData("fat16.img"));
    plat::InjectDeviceTable({{plat::kDeviceHardDisk, 0, image.string(), 0}});
    IDeviceIO* pDevice = OpenDevice(3, 0);
    ASSERT_NE(pDevice, nullptr);
    int handles = 0;
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        // The left operand runs first and sets ec, so a link that can't be read is skipped as
        // well.
        if (fs::read_symlink(fd.path(), ec) != image || ec)
            continue;
        std::string info = testsupport::ReadWholeFile("/proc/self/fdinfo/" + fd.path().filename().string());
        size_t at = info.find("flags:");
        ASSERT_NE(at, std::string::npos);
        // Linux prints these flags in octal, hence base 8; stoul skips the blanks after the six
        // characters of the label.
        unsigned long flags = std::stoul(info.substr(at + 6), nullptr, 8);
        EXPECT_EQ(flags & O_ACCMODE, static_cast<unsigned long>(O_RDONLY));
        ++handles;
    }
    // With no matching handle the access check in the loop would never have run, and the test
    // would prove nothing.
    EXPECT_EQ(handles, 1);
    KDeviceManager().DestroyDevice(pDevice);
}

// The list is shared by all managers, so it is measured against its size at the start.
// DestroyDevice accepts only a device it finds there; an object on the stack or a null pointer is
// refused and the list stays as it is.
TEST_F(DeviceIO, ManagerListsWhatItMakes)
{
    KDeviceManager manager;
    size_t before = GetDeviceIOVector().size();
    IDeviceIO* pDevice = manager.CreateDevice();
    ASSERT_NE(pDevice, nullptr);
    EXPECT_EQ(GetDeviceIOVector().size(), before + 1);
    KDeviceIONT unlisted;
    EXPECT_FALSE(manager.DestroyDevice(&unlisted));
    EXPECT_FALSE(manager.DestroyDevice(nullptr));
    EXPECT_EQ(GetDeviceIOVector().size(), before + 1);
    EXPECT_TRUE(manager.DestroyDevice(pDevice));
    EXPECT_EQ(GetDeviceIOVector().size(), before);
}

// The variable has to be read at each call, or the later rows would still see the first value.
// With no variable set the class is 2.
TEST_F(DeviceIO, VersionClassChoosesTheDeviceClass)
{
    struct Case {
        const char* platform;
        int32_t expected;
    };
    for (const Case& c : {Case{"win9x", 0}, Case{"nt4", 1}, Case{nullptr, 2}}) {
        if (c.platform != nullptr)
            ::setenv("VARDAMO_PLATFORM", c.platform, 1);
        else
            ::unsetenv("VARDAMO_PLATFORM");
        EXPECT_EQ(GetWindowsVersionClass(), c.expected);
        IDeviceIO* pDevice = KDeviceManager().CreateDevice();
        EXPECT_NE(pDevice, nullptr);
        KDeviceManager().DestroyDevice(pDevice);
    }
    ::unsetenv("VARDAMO_PLATFORM");
}

namespace {

// Builds one shell line. The disks are quoted because the semicolons between them would end the
// command; args stay unquoted so that a caller can add a redirection. The paths must not contain a
// single quote.
std::string Harness(const std::string& disks, const std::string& args, int* exitCode)
{
    return testsupport::RunCommand("VARDAMO_DISKS='" + disks + "' '" VARDAMO_HARNESS "' " + args, exitCode);
}

}  // namespace

// A list entry may start with a floppy's drive letter and end with @ and a sector size. Hard disks
// have their own numbering, so big.img is 1 although a floppy comes before it, and absent.img gets
// no line and no number.
TEST(DeviceHarness, ListsAttachedDevicesWithTheirSizes)
{
    // A sparse disk of exactly 1000 cylinders of 255 heads and 63 sectors.
    std::string big = testsupport::ScratchFolder("harness-devices") + "/big.img";
    { std::ofstream create(big); }
    // 1000 x 255 x 63 x 512 bytes; resize_file needs an existing file, hence the empty one created
    // first.
    std::filesystem::resize_file(big, 8225280000ULL);
    std::string disks = TestData("fat16.img") + ";A:" + TestData("fat12-floppy.img") + ";" + big + ";" +
                        TestData("fat16-4k.img") + "@4096;" + TestData("absent.img");
    int code = -1;
    std::string out = Harness(disks, "devices", &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out,
              "3\t0\t16384\t512\tfat16.img\n"
              "0\t0\t2880\t512\tFloppy Disk\n"
              "3\t1\t16065000\t512\tbig.img\n"
              "3\t2\t8192\t4096\tfat16-4k.img\n");
}

TEST(DeviceHarness, ReadPrintsTheSectorsBytes)
{
    std::string path = TestData("fat16-4k.img");
    std::string image = testsupport::ReadWholeFile(path);
    int code = -1;
    std::string out = Harness(path + "@4096", "read 3 0 8190 2", &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out, image.substr(8190ULL * 4096));

    // Failures print nothing on standard output and end non-zero.
    const char* failing[] = {"read 3 0 8191 2", "read 3 1 0 1", "read 0 2 0 1", "read 3 0 x 1",
                             "read 3 0 0 4294967296", "read 3 0 18446744073709551615 1"};
    // 4294967296 is 2^32 and would turn into 0 in a 32-bit count, an empty read that succeeds. The
    // largest 64-bit sector number would wrap to 0 once the count is added.
    for (const char* args : failing) {
        out = Harness(path + "@4096", std::string(args) + " 2>/dev/null", &code);
        EXPECT_NE(code, 0) << args;
        EXPECT_EQ(out, "") << args;
    }
}
