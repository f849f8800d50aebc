#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diskimage.h"
#include "platform/devicetable.h"
#include "platform/mountmanager.h"
#include "testpaths.h"

using namespace plat;
using testsupport::TestData;

namespace {

class MountManager : public ::testing::Test {
protected:
    void TearDown() override { ResetDeviceTable(); }
};

struct Expected {
    const char* root;
    uint32_t driveType;
    const char* fileSystem;
    uint32_t serial;
    const char* label;
    uint64_t windowStartSector;   // of a hard-disk letter
    uint64_t windowSectors;
};

}  // namespace

// The sfdisk disk, a disk without a partition table and a floppy: floppies on A:, then the disks' volumes in disk
// order and partition-table order, logical volumes where their extended entry stands; unformatted ones get none.
TEST_F(MountManager, LettersInDiskThenTableOrder)
{
    InjectDeviceTable({{kDeviceHardDisk, 0, TestData("mbr-mixed.img"), 0},
                       {kDeviceHardDisk, 1, TestData("fat16.img"), 0},
                       {kDeviceFloppy, 0, TestData("fat12-floppy.img"), 0}});
    const Expected expected[] = {
        {"A:\\", kDriveRemovable, "FAT", 0x1234ABCD, "FLOPPY", 0, 0},
        {"C:\\", kDriveFixed, "FAT", 0x11111111, "PRIMARY1", 2048, 32768},
        {"d:\\", kDriveFixed, "NTFS", 0x22222222, "", 34816, 24576},
        {"E:\\", kDriveFixed, "FAT", 0x55555555, "LOGICAL5", 61440, 4096},
        {"F:", kDriveFixed, "FAT", 0x77777777, "LOGICAL7", 73728, 16384},
        {"G:\\", kDriveFixed, "NTFS", 0x88888888, "", 92160, 24576},
        {"H:\\", kDriveFixed, "FAT", 0x1234ABCD, "VARDAMO16", 0, 16384},
    };
    EXPECT_EQ(GetLogicalDrives(), 0xFDu);   // A: and C: to H:
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.root);
        EXPECT_EQ(GetDriveType(e.root), e.driveType);
        VolumeInformation info;
        ASSERT_TRUE(GetVolumeInformation(e.root, info));
        EXPECT_EQ(info.fileSystem, e.fileSystem);
        EXPECT_EQ(info.serial, e.serial);
        EXPECT_EQ(info.label, e.label);
        char letter = static_cast<char>(e.root[0] & ~0x20);
        if (letter >= 'C') {
            const DeviceEntry* pEntry = FindMountedVolume(letter - 'C');
            ASSERT_NE(pEntry, nullptr);
            EXPECT_EQ(pEntry->windowStart, e.windowStartSector * 512);
            EXPECT_EQ(pEntry->windowLength, e.windowSectors * 512);
        }
    }
    VolumeInformation info;
    for (const char* root : {"B:\\", "I:\\", "Z:\\", "C", "C:\\x", ""}) {
        EXPECT_EQ(GetDriveType(root), kDriveNoRootDir) << root;
        EXPECT_FALSE(GetVolumeInformation(root, info)) << root;
    }
    EXPECT_EQ(FindMountedVolume(6), nullptr);
    EXPECT_EQ(FindMountedVolume(-1), nullptr);
    EXPECT_EQ(FindMountedVolume(24), nullptr);
}

// A disk of a dynamic disk group, a sector 0 that is no partition table, and an unformatted disk get no letter;
// the letters follow when the attached disks change.
TEST_F(MountManager, DisksThatMountNothingAndTableChanges)
{
    std::string dir = testsupport::ScratchFolder("mountmanager");
    std::string fat = TestData("fat16.img");

    testsupport::DiskImage dynamic(20000);
    dynamic.SetEntry(0, 0, 0x00, 0x42, 63, 19937);
    dynamic.PutFile(63, fat);   // the first dynamic volume's boot sector sits where the partition starts
    ASSERT_TRUE(dynamic.Write(dir + "/dynamic.img"));

    testsupport::DiskImage badBoot(20000);
    badBoot.SetEntry(0, 0, 0x01, 0x06, 63, 16384);
    badBoot.PutFile(63, fat);
    ASSERT_TRUE(badBoot.Write(dir + "/badboot.img"));

    testsupport::DiskImage blank(20000);
    ASSERT_TRUE(blank.Write(dir + "/blank.img"));

    InjectDeviceTable({{kDeviceHardDisk, 0, dir + "/dynamic.img", 0},
                       {kDeviceHardDisk, 1, dir + "/badboot.img", 0},
                       {kDeviceHardDisk, 2, dir + "/blank.img", 0},
                       {kDeviceHardDisk, 3, fat, 0}});
    EXPECT_EQ(GetLogicalDrives(), 1u << 2);   // only the last disk's volume, on C:
    VolumeInformation info;
    ASSERT_TRUE(GetVolumeInformation("C:\\", info));
    EXPECT_EQ(info.label, "VARDAMO16");

    InjectDeviceTable({{kDeviceHardDisk, 0, TestData("ntfs.img"), 0}, {kDeviceHardDisk, 1, fat, 0}});
    EXPECT_EQ(GetLogicalDrives(), 3u << 2);
    ASSERT_TRUE(GetVolumeInformation("C:\\", info));
    EXPECT_EQ(info.fileSystem, "NTFS");
    InjectDeviceTable({});
    EXPECT_EQ(GetLogicalDrives(), 0u);
}
