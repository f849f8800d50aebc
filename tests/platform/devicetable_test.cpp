/*
 * Checks how a text naming disks becomes a device table, how an entry is opened and read as a raw
 * device, and how output files and folders are created. ParseDeviceSpec yields DeviceEntry values,
 * and RawDevice::Open takes one before Facts and ReadAt can answer. VARDAMO_DISKS and the device
 * table belong to the process, so the test that sets the variable here also restores both; the
 * others set it only for the harness they start through a shell.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/devicetable.h"
#include "platform/files.h"
#include "platform/rawdevice.h"
#include "platform/win32error.h"
#include "testpaths.h"

using namespace plat;

TEST(DeviceTable, ParsesDisksFloppiesAndSectorSizes)
{
    std::vector<DeviceEntry> entries;
    std::string error;
    // The empty item between the two semicolons is skipped, so five items give four entries.
    ASSERT_TRUE(ParseDeviceSpec("a.img;A:floppy.img;b.img@4096;;B:/x/y.img", entries, error)) << error;
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].type, kDeviceHardDisk);
    EXPECT_EQ(entries[0].index, 0);
    EXPECT_EQ(entries[0].path, "a.img");
    EXPECT_EQ(entries[1].type, kDeviceFloppy);
    EXPECT_EQ(entries[1].index, 0);
    EXPECT_EQ(entries[1].path, "floppy.img");
    // Hard disks and floppies are numbered apart: b.img is third in the text but the second hard
    // disk. A floppy takes its index from its letter, A: for 0 and B: for 1.
    EXPECT_EQ(entries[2].index, 1);
    EXPECT_EQ(entries[2].sectorSize, 4096u);
    EXPECT_EQ(entries[3].type, kDeviceFloppy);
    EXPECT_EQ(entries[3].index, 1);
}

TEST(DeviceTable, RefusesMalformedItems)
{
    std::vector<DeviceEntry> entries;
    std::string error;
    // 1000 is no power of two and 256 is below 512; the other two name a floppy twice and a floppy
    // without a path.
    for (const char* spec : {"a.img@1000", "a.img@256", "A:x;A:y", "A:"}) {
        EXPECT_FALSE(ParseDeviceSpec(spec, entries, error)) << spec;
        EXPECT_FALSE(error.empty());
    }
}

TEST(DeviceTable, LeavesOutDisksThisAccountCannotReadKeepingTheOthersNumbers)
{
    std::vector<DeviceEntry> system = {{kDeviceHardDisk, 0, "/dev/sda"}, {kDeviceHardDisk, 1, "/dev/sdb"},
                                       {kDeviceHardDisk, 2, "/dev/sdc"}, {kDeviceFloppy, 0, "/dev/fd0"}};
    std::vector<std::string> unreadable;
    // The check for readability is passed in, so the test needs none of these devices.
    const auto readable = ReadableDevices(system, unreadable, [](const std::string& path) {
        return path == "/dev/sdb" || path == "/dev/fd0";
    });
    ASSERT_EQ(readable.size(), 2u);
    EXPECT_EQ(readable[0].path, "/dev/sdb");
    // The disk is first in the result but keeps number 1. Renumbering would make an index recorded
    // elsewhere point to another disk.
    EXPECT_EQ(readable[0].index, 1);
    EXPECT_EQ(readable[1].type, kDeviceFloppy);
    EXPECT_EQ(unreadable, (std::vector<std::string>{"/dev/sda", "/dev/sdc"}));

    // Image files named by the user are never filtered: a table from VARDAMO_DISKS reports nothing unreadable.
    ::setenv("VARDAMO_DISKS", "/nonexistent/disk.img", 1);
    // The table is dropped so that the next DeviceTable call builds it from the variable just set.
    ResetDeviceTable();
    EXPECT_EQ(DeviceTable().size(), 1u);
    EXPECT_TRUE(UnreadableDevices().empty());
    ::unsetenv("VARDAMO_DISKS");
    // Dropped once more, or later tests would keep the nonexistent disk.
    ResetDeviceTable();
}

// An image that this account cannot read is named with the reason, in the words used for a FIFO, and the others
// keep their numbers. Root reads every file whatever its mode, so as root the harness runs as nobody.
TEST(DeviceTable, SaysWhyAnImageCannotBeRead)
{
    const std::string folder = testsupport::ScratchFolder("unreadable-image");
    const std::string locked = folder + "/locked.img";
    const std::string open = folder + "/open.img";
    int code = -1;
    // The folder is opened to other accounts because the harness may run as one. truncate makes
    // sparse files of 1 MiB, and mode 0000 locks the first.
    testsupport::RunCommand("chmod 0755 '" + folder + "' && truncate -s 1M '" + locked + "' '" + open +
                                "' && chmod 0000 '" + locked + "' && chmod 0644 '" + open + "'",
                            &code);
    ASSERT_EQ(code, 0);
    const std::string as = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const std::string out = testsupport::RunCommand(
        "VARDAMO_DISKS='" + locked + ";" + open + "' " + as + "'" VARDAMO_HARNESS "' devices 2>&1", &code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("VARDAMO_DISKS: " + locked +
                       " cannot be opened for reading: Permission denied; it cannot be read as a disk\n"),
              std::string::npos)
        << out;
    // open.img stays number 1 although number 0 is missing; 2048 sectors of 512 bytes are its 1
    // MiB.
    EXPECT_NE(out.find("3\t1\t2048\t512\topen.img\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("3\t0\t"), std::string::npos) << out;
    EXPECT_EQ(UnreadableReason(open), "");
}

TEST(RawDevice, ImageFactsAndReads)
{
    std::string img = testsupport::TestData("fat12-floppy.img");
    DeviceEntry floppy{kDeviceFloppy, 0, img, 0};
    RawDevice dev;
    ASSERT_EQ(dev.Open(floppy), 0u);
    // 80 cylinders x 2 heads x 18 sectors x 512 bytes.
    EXPECT_EQ(dev.Facts().byteLength, 1474560u);
    EXPECT_EQ(dev.Facts().sectorSize, 512u);
    EXPECT_TRUE(dev.Facts().hasGeometry);
    EXPECT_EQ(dev.Facts().heads, 2u);
    EXPECT_EQ(dev.Facts().sectorsPerTrack, 18u);
    EXPECT_TRUE(dev.Facts().removable);

    uint8_t sector[512];
    size_t done = 0;
    ASSERT_EQ(dev.ReadAt(0, sector, sizeof sector, done), 0u);
    EXPECT_EQ(done, 512u);
    EXPECT_EQ(sector[510], 0x55);
    EXPECT_EQ(sector[511], 0xAA);
    // At the end a read is short, not failed.
    ASSERT_EQ(dev.ReadAt(1474560 - 100, sector, sizeof sector, done), 0u);
    // 512 bytes were asked for and 100 are left. The call still returns 0, so a caller has to look
    // at done.
    EXPECT_EQ(done, 100u);
    // The offset plus 512 would wrap round to 501, which lies inside the image, so the end has to
    // be found without trusting that sum.
    EXPECT_EQ(dev.ReadAt(~0ULL - 10, sector, sizeof sector, done), win32::kEndOfMedia);
    dev.Close();
    EXPECT_EQ(dev.ReadAt(0, sector, sizeof sector, done), win32::kInvalidHandle);

    // The same image as a hard disk: the entry's type decides about geometry and removability, and
    // the stated 4096 sets the sector size.
    DeviceEntry disk{kDeviceHardDisk, 0, img, 4096};
    ASSERT_EQ(dev.Open(disk), 0u);
    EXPECT_EQ(dev.Facts().sectorSize, 4096u);
    EXPECT_FALSE(dev.Facts().hasGeometry);
    EXPECT_FALSE(dev.Facts().removable);

    EXPECT_EQ(dev.Open(DeviceEntry{kDeviceHardDisk, 1, "/nonexistent/disk.img", 0}), win32::kFileNotFound);
}

// A FIFO or a character device named as a disk is refused at once, with a message that says what it is; opening
// a FIFO for reading would otherwise wait for a writer forever.
TEST(RawDevice, RefusesWhatIsNeitherAFileNorABlockDevice)
{
    const std::string folder = testsupport::ScratchFolder("not-a-disk");
    const std::string fifo = folder + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct {
        std::string path;
        const char* kind;
    } cases[] = {{fifo, "a FIFO"}, {"/dev/null", "a character device"}, {folder, "a folder"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        RawDevice dev;
        EXPECT_EQ(dev.Open(DeviceEntry{kDeviceHardDisk, 0, c.path, 0}), win32::kInvalidParameter);
        EXPECT_FALSE(dev.IsOpen());
        EXPECT_EQ(NotADiskReason(c.path), c.path + " is " + c.kind + ", neither a regular file nor a block device");
    }
    EXPECT_EQ(NotADiskReason(testsupport::TestData("fat12-floppy.img")), "");
    // A missing path gets no reason here; Open reports it as not found.
    EXPECT_EQ(NotADiskReason(folder + "/missing"), "");

    // Through the harness, each way a disk is named: it ends at once with the message.
    int code = -1;
    // If opening the FIFO did block, timeout would end the harness with code 124 and the exit
    // checks below would fail instead of hanging.
    const std::string harness = "timeout 20 '" VARDAMO_HARNESS "' ";
    std::string out = testsupport::RunCommand(harness + "ls --image '" + fifo + "' 2>&1", &code);
    EXPECT_EQ(code, 2) << out;
    EXPECT_NE(out.find("is a FIFO, neither a regular file nor a block device"), std::string::npos) << out;
    out = testsupport::RunCommand("VARDAMO_DISKS='" + fifo + ";A:/dev/null' " + harness + "volumes 2>&1", &code);
    // A bad item in the table is reported but does not fail the listing, whereas the image given
    // to ls ends it with 2.
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("VARDAMO_DISKS: " + fifo + " is a FIFO"), std::string::npos) << out;
    EXPECT_NE(out.find("VARDAMO_DISKS: /dev/null is a character device"), std::string::npos) << out;
}

TEST(Files, CreateNeverOverwrites)
{
    std::string dir = testsupport::ScratchFolder("files");
    std::string path = dir + "/out.bin";
    {
        // The block closes the file before it is read back and its time is checked.
        OutFile f;
        ASSERT_EQ(f.CreateNew(path), 0u);
        ASSERT_EQ(f.Write("hello", 5), 0u);
        // 2020-01-01T00:00:00Z
        ASSERT_EQ(f.SetTimes(0, 132223104000000000ULL), 0u);
    }
    EXPECT_EQ(testsupport::ReadWholeFile(path), "hello");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The time set above counts 100 ns steps from 1601: less 116444736000000000 and divided by
    // 10^7 it is this Unix time.
    EXPECT_EQ(st.st_mtim.tv_sec, 1577836800);
    OutFile again;
    EXPECT_EQ(again.CreateNew(path), win32::kFileExists);
    EXPECT_EQ(testsupport::ReadWholeFile(path), "hello");

    // A symlink is never followed, even a dangling one.
    std::string link = dir + "/link";
    ASSERT_EQ(::symlink((dir + "/target").c_str(), link.c_str()), 0);
    EXPECT_EQ(again.CreateNew(link), win32::kFileExists);
    // Creating through the dangling link would have made its target.
    EXPECT_FALSE(PathExists(dir + "/target"));

    EXPECT_EQ(CreateFolder(dir + "/sub"), 0u);
    EXPECT_EQ(CreateFolder(dir + "/sub"), 0u);
    // An existing folder counts as success, a file of that name does not.
    EXPECT_EQ(CreateFolder(path), win32::kFileExists);
}
