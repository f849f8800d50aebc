/*
 * Checks the Windows 9x device classes against a simulated driver and BIOS. A test sets switches
 * that change what the simulation reports or make a request fail, opens a disk, floppy or combined
 * device over an injected image, and compares geometry, data and error codes; counters show which
 * handles are held and what the driver was asked. Switches, counters and device table are shared
 * by the process. Building a disk object already loads the driver, so a switch that affects
 * loading must be set before that.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kernel/device/kdeviceio9x.h"
#include "kernel/device/kdevicemanager.h"
#include "kernel/device/kdiskio9x.h"
#include "kernel/device/kfloppyio9x.h"
#include "platform/devicetable.h"
#include "platform/win32error.h"
#include "platform/win9xdrivers.h"
#include "testpaths.h"

using testsupport::TestData;

namespace {

constexpr size_t kSector = 512;

class Win9x : public ::testing::Test {
protected:
    void SetUp() override { plat::ResetWin9xSwitches(); }
    void TearDown() override
    {
        plat::ResetWin9xSwitches();
        plat::ResetDeviceTable();
    }
    static plat::Win9xSwitches& Switches() { return plat::GetWin9xSwitches(); }
};

}  // namespace

// The first disk object loads the driver, the last one to go closes it, and the next one loads it again.
TEST_F(Win9x, DriverLivesFromTheFirstDiskObjectToTheLast)
{
    // Loads are counted from this baseline, since earlier tests may already have loaded the
    // driver.
    uint32_t loads = plat::GetWin9xCounters().driverLoads;
    ASSERT_EQ(KDiskIO9x::GetObjectCount(), 0u);
    {
        // Destructors run at the closing braces, so the blocks set the number of living objects:
        // 1, 2, 1, 0 and then 1 again.
        KDiskIO9x first;
        EXPECT_TRUE(KDiskIO9x::IsDriverLoaded());
        EXPECT_EQ(plat::GetWin9xCounters().driverHandles, 1u);
        {
            KDiskIO9x second;
            EXPECT_EQ(KDiskIO9x::GetObjectCount(), 2u);
            EXPECT_EQ(plat::GetWin9xCounters().driverLoads, loads + 1);
        }
        EXPECT_TRUE(KDiskIO9x::IsDriverLoaded());
    }
    EXPECT_FALSE(KDiskIO9x::IsDriverLoaded());
    EXPECT_EQ(plat::GetWin9xCounters().driverHandles, 0u);
    {
        KDiskIO9x again;
        EXPECT_EQ(plat::GetWin9xCounters().driverLoads, loads + 2);
    }
    EXPECT_EQ(plat::GetWin9xCounters().driverHandles, 0u);
}

// There are two sources for the total: the CHS product and the extended parameters, which are
// tried up to three times. In the rows with 1024 cylinders the extended total wins when it can be
// had, and 1024 x 255 x 63 = 16450560 is the fallback; in those with 1000 cylinders the smaller
// total wins.
TEST_F(Win9x, DiskGeometryFromTheBios)
{
    plat::InjectDeviceTable({{plat::kDeviceHardDisk, 0, TestData("mbr-mixed.img"), 0}});
    struct Case {
        const char* what;
        uint32_t cylinders, heads, perTrack;
        bool extensions;
        uint64_t extendedTotal;
        uint32_t failedTries;
        uint64_t expectedTotal;
        uint32_t expectedCylinders;
    };
    // The expected cylinders follow from the chosen total, not from the BIOS count: 40000000 /
    // (255 x 63) gives 2489, and 900000 / (20 x 50) gives 900. In the last row a total cut to 32
    // bits would be 4096 and give 0 cylinders.
    const Case cases[] = {
        {"large disk: the extended total", 1024, 255, 63, true, 40000000, 0, 40000000, 2489},
        {"small disk: the CHS total when the extended one claims more", 1000, 20, 50, true, 1200000, 0, 1000000,
         1000},
        {"small disk: the extended total when it is smaller", 1000, 20, 50, true, 900000, 0, 900000, 900},
        {"no extensions: the CHS total", 1024, 255, 63, false, 40000000, 0, 16450560, 1024},
        {"two failed tries of three: still the extended total", 1024, 255, 63, true, 40000000, 2, 40000000, 2489},
        {"three failed tries: the CHS total", 1024, 255, 63, true, 40000000, 3, 16450560, 1024},
        {"beyond 2^32 sectors the total keeps its high half", 1024, 255, 63, true, 0x100001000ULL, 0,
         0x100001000ULL, 267349},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the settings of one row, such as leftover failed tries, could reach the
        // next.
        plat::ResetWin9xSwitches();
        Switches().overrideDiskChs = true;
        Switches().diskCylinders = c.cylinders;
        Switches().diskHeads = c.heads;
        Switches().diskSectorsPerTrack = c.perTrack;
        Switches().noExtensions = !c.extensions;
        Switches().overrideExtendedTotal = true;
        Switches().extendedTotal = c.extendedTotal;
        Switches().failExtendedParameters = c.failedTries;
        Switches().removableDisk = true;
        KDiskIO9x disk;
        ASSERT_EQ(disk.Open(3, 0), 0u);
        tagDeviceGeometry g;
        ASSERT_EQ(disk.GetGeometry(g), 0u);
        EXPECT_EQ(g.u64TotalSectors, c.expectedTotal);
        EXPECT_EQ(g.u64TotalSectors512, c.expectedTotal);
        EXPECT_EQ(g.u32Cylinders, c.expectedCylinders);
        EXPECT_EQ(g.u32TracksPerCylinder, c.heads);
        EXPECT_EQ(g.u32SectorsPerTrack, c.perTrack);
        EXPECT_EQ(g.u32BytesPerSector, 512u);
        // Removable only as the extended parameters say, and only when they were taken.
        EXPECT_EQ(disk.IsRemovable(), c.extensions && c.failedTries < 3);
    }
}

TEST_F(Win9x, DiskFailures)
{
    plat::InjectDeviceTable({{plat::kDeviceHardDisk, 0, TestData("mbr-mixed.img"), 0}});
    struct Case {
        const char* what;
        void (*set)(plat::Win9xSwitches&);
    };
    // A request that gets through can still report a non-zero status, and that fails the open too.
    // Zero sectors per track must also stop it, because the cylinders are found by dividing by
    // heads x sectors per track.
    const Case cases[] = {
        {"driver not loaded", [](plat::Win9xSwitches& s) { s.failDriverLoad = true; }},
        {"carry from the drive parameters", [](plat::Win9xSwitches& s) { s.carryDriveParameters = true; }},
        {"identify request fails", [](plat::Win9xSwitches& s) { s.failIdentify = true; }},
        {"identify reports a status", [](plat::Win9xSwitches& s) { s.identifyStatus = 5; }},
        {"no sectors per track", [](plat::Win9xSwitches& s) {
             s.overrideDiskChs = true;
             s.diskCylinders = 10;
             s.diskHeads = 16;
             s.diskSectorsPerTrack = 0;
         }},
        {"every request fails", [](plat::Win9xSwitches& s) { s.failRequests = true; }},
    };
    for (const Case& c : cases) {
        plat::ResetWin9xSwitches();
        // Has to come before the disk is built, as its constructor loads the driver. The disk of
        // the previous row is gone by then, so loading is attempted anew.
        c.set(Switches());
        KDiskIO9x disk;
        EXPECT_EQ(disk.Open(3, 0), win32::kFunctionFailed) << c.what;
    }
    plat::ResetWin9xSwitches();
    KDiskIO9x disk;
    EXPECT_EQ(disk.Open(0, 0), win32::kInvalidParameter);
    EXPECT_EQ(disk.Open(3, 1), win32::kFunctionFailed);   // no second disk
}

TEST_F(Win9x, DiskReadsWholeSectorsWithTheirFull64BitNumbers)
{
    std::string path = TestData("mbr-mixed.img");
    std::string image = testsupport::ReadWholeFile(path);
    plat::InjectDeviceTable({{plat::kDeviceHardDisk, 0, path, 0}});
    KDiskIO9x disk;
    ASSERT_EQ(disk.Open(3, 0), 0u);
    EXPECT_EQ(disk.GetIndex(), 0);
    std::string name;
    ASSERT_EQ(disk.GetName(name), 0u);
    EXPECT_EQ(name, " mbr-mixed.img");   // no vendor, one blank, the product

    const uint64_t total = image.size() / kSector;
    std::vector<uint8_t> buffer(70000 * kSector);   // more than one driver request
    // The range ends exactly at the last sector, so a slip in the sector number or buffer position
    // between two requests shows in the comparison.
    ASSERT_EQ(disk.ReadSectors(total - 70000, buffer.data(), 70000), 0u);
    EXPECT_TRUE(std::string(buffer.begin(), buffer.end()) == image.substr((total - 70000) * kSector));
    // A range past the end gives kFunctionFailed here, whereas KFloppyIO9x answers kEndOfMedia.
    EXPECT_EQ(disk.ReadSectors(total - 1, buffer.data(), 2), win32::kFunctionFailed);

    // Sector 2^32 + 34816 is not sector 34816: the driver is asked for the sector as it is, and refuses it.
    const uint64_t far = (1ULL << 32) + 34816;
    // Cut to its low 32 bits the number would be 34816, a sector that exists, and the read would
    // succeed with the wrong data. The counter shows that all 64 bits reached the driver.
    EXPECT_EQ(disk.ReadSectors(far, buffer.data(), 1), win32::kFunctionFailed);
    EXPECT_EQ(plat::GetWin9xCounters().lastReadSector, far);

    ASSERT_EQ(disk.Close(), 0u);
    EXPECT_FALSE(disk.IsOpen());
    EXPECT_EQ(disk.ReadSectors(0, buffer.data(), 1), win32::kFunctionFailed);
}

TEST_F(Win9x, FloppyGeometryAndReads)
{
    std::string path = TestData("fat12-floppy.img");
    std::string image = testsupport::ReadWholeFile(path);
    plat::InjectDeviceTable({{plat::kDeviceFloppy, 0, path, 0}});
    KFloppyIO9x floppy;
    EXPECT_EQ(floppy.Open(0, 2), win32::kInvalidParameter);
    EXPECT_EQ(floppy.Open(3, 0), win32::kInvalidParameter);
    ASSERT_EQ(floppy.Open(0, 0), 0u);
    tagDeviceGeometry g;
    ASSERT_EQ(floppy.GetGeometry(g), 0u);
    EXPECT_EQ(g.u32Cylinders, 80u);
    EXPECT_EQ(g.u32TracksPerCylinder, 2u);
    EXPECT_EQ(g.u32SectorsPerTrack, 18u);
    EXPECT_EQ(g.u64TotalSectors, 2880u);
    std::string name;
    EXPECT_EQ(floppy.GetName(name), 0u);
    EXPECT_EQ(name, "Floppy Disk");
    EXPECT_TRUE(floppy.IsRemovable());

    // 18 sectors across a track boundary, the fifth unreadable: zeros in its place, the rest as on the disk.
    Switches().badFloppySectors = {30 + 4};
    // Sectors 30 to 35 end one track of 18, and 36 to 47 lie on the next. The fill value shows
    // that the zeros for sector 34 were really written. The read still returns 0, so a caller
    // can't learn of the bad sector from the code.
    std::vector<uint8_t> buffer(18 * kSector, 0xC5);
    ASSERT_EQ(floppy.ReadSectors(30, buffer.data(), 18), 0u);
    std::string expected = image.substr(30 * kSector, 18 * kSector);
    expected.replace(4 * kSector, kSector, kSector, '\0');
    EXPECT_TRUE(std::string(buffer.begin(), buffer.end()) == expected);

    ASSERT_EQ(floppy.ReadSectors(2879, buffer.data(), 1), 0u);
    EXPECT_EQ(floppy.ReadSectors(2879, buffer.data(), 2), win32::kEndOfMedia);
    // Adding the count would wrap to 0, which looks like a range inside the 2880 sectors.
    EXPECT_EQ(floppy.ReadSectors(~0ULL, buffer.data(), 1), win32::kEndOfMedia);
}

TEST_F(Win9x, FloppyRefusesAGeometryItCannotAddress)
{
    plat::InjectDeviceTable({{plat::kDeviceFloppy, 0, TestData("fat12-floppy.img"), 0}});
    Switches().overrideFloppyChs = true;
    Switches().floppyCylinders = 80;
    Switches().floppyHeads = 2;
    // Turning a sector number into cylinder, head and sector divides by this value, so Open must
    // refuse zero, and a read after the refusal must fail before it divides.
    Switches().floppySectorsPerTrack = 0;
    KFloppyIO9x floppy;
    EXPECT_EQ(floppy.Open(0, 0), win32::kFunctionFailed);
    std::vector<uint8_t> buffer(kSector);
    EXPECT_EQ(floppy.ReadSectors(0, buffer.data(), 1), win32::kFunctionFailed);   // never divides by zero

    plat::ResetWin9xSwitches();
    Switches().failVwin32 = true;
    KFloppyIO9x noVwin32;
    EXPECT_EQ(noVwin32.Open(0, 0), win32::kFunctionFailed);
    // The first object is still alive and keeps its handle although its Open failed.
    EXPECT_EQ(plat::GetWin9xCounters().vwin32Handles, 1u);   // only the first object's handle
}

TEST_F(Win9x, DeviceClassServesFloppiesAndDisksOnly)
{
    plat::InjectDeviceTable({{plat::kDeviceHardDisk, 0, TestData("mbr-mixed.img"), 0},
                             {plat::kDeviceFloppy, 1, TestData("fat12-floppy.img"), 0}});
    KDeviceIO9x device;
    tagDeviceGeometry g;
    std::vector<uint8_t> buffer(kSector);
    for (uint32_t type : {4u, 5u, 1u}) {
        EXPECT_EQ(device.Open(type, 0), win32::kNotEnoughMemory) << type;
        EXPECT_FALSE(device.IsOpen());
        // KDeviceIONT gives -1 while closed; here it is 0, which is also a valid index, so only
        // IsOpen tells the two states apart.
        EXPECT_EQ(device.GetIndex(), 0);
        EXPECT_EQ(device.GetGeometry(g), win32::kFunctionFailed);
        EXPECT_EQ(device.ReadSectors(0, buffer.data(), 1), win32::kFunctionFailed);
    }
    ASSERT_EQ(device.Open(0, 1), 0u);
    uint32_t type = 9;
    EXPECT_EQ(device.GetType(type), 0u);
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(device.GetIndex(), 1);
    EXPECT_TRUE(device.IsRemovable());
    // Opened as a disk with the floppy still open: type and data must follow the new device.
    ASSERT_EQ(device.Open(3, 0), 0u);
    EXPECT_EQ(device.GetType(type), 0u);
    EXPECT_EQ(type, 3u);
    EXPECT_EQ(device.Close(), 0u);
    EXPECT_FALSE(device.IsOpen());

    ::setenv("VARDAMO_PLATFORM", "win9x", 1);
    // CreateDevice reads the variable, so it is set for this call alone and cleared before the
    // assertion below can leave the test early.
    IDeviceIO* pDevice = KDeviceManager().CreateDevice();
    ::unsetenv("VARDAMO_PLATFORM");
    ASSERT_NE(pDevice, nullptr);
    EXPECT_NE(dynamic_cast<KDeviceIO9x*>(pDevice), nullptr);
    EXPECT_TRUE(KDeviceManager().DestroyDevice(pDevice));
}
