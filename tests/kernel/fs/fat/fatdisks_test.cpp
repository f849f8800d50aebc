// FAT volumes as the tools of other systems make them, through the harness: standard floppies, short names with
// their case bits, volumes whose sector size differs from the device's, and long names holding control bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fatlisting.h"
#include "testpaths.h"

using testsupport::RunCommand;

namespace {

std::string Quoted(const std::string& text)
{
    return "'" + text + "'";
}

// Runs the harness with the arguments given (and VARDAMO_DISKS when not empty); standard output and the exit code.
std::string Harness(const std::string& arguments, int& code, const std::string& disks = "")
{
    const std::string env = disks.empty() ? "" : "VARDAMO_DISKS=" + Quoted(disks) + " ";
    return RunCommand(env + "TZ=UTC '" VARDAMO_HARNESS "' " + arguments + " 2>/dev/null", &code);
}

// The paths an `ls` listing prints (its last column), in the order printed.
std::vector<std::string> ListedPaths(const std::string& listing)
{
    std::vector<std::string> paths;
    for (const std::string& line : testsupport::Split(listing, '\n')) {
        if (line.empty())
            continue;
        paths.push_back(line.substr(line.rfind('\t') + 1));
    }
    return paths;
}

// A 1.44 MB floppy as mkfs.fat makes it (media byte F0), holding one file.
TEST(FatDisks, StandardFloppyIsListedAsImageAndAsDriveA)
{
    const std::string folder = testsupport::ScratchFolder("fat-floppy");
    const std::string image = folder + "/floppy.img";
    int code = -1;
    RunCommand("truncate -s 1440K " + Quoted(image) + " && mkfs.fat " + Quoted(image) + " >/dev/null && " +
                   "printf 'on a floppy\\n' > " + Quoted(folder + "/f") + " && mcopy -i " + Quoted(image) + " " +
                   Quoted(folder + "/f") + " ::/FLOPPY.TXT",
               &code);
    ASSERT_EQ(code, 0);
    ASSERT_EQ(RunCommand("dd if=" + Quoted(image) + " bs=1 skip=21 count=1 status=none | od -An -tx1"), " f0\n");

    EXPECT_EQ(ListedPaths(Harness("ls --image " + Quoted(image), code)), std::vector<std::string>{"FLOPPY.TXT"});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ListedPaths(Harness("ls 0", code, "A:" + image)), std::vector<std::string>{"FLOPPY.TXT"});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Harness("cat 0 2", code, "A:" + image), "on a floppy\n");
    EXPECT_EQ(code, 0);
}

// Short names that mtools writes with the case bits of byte 12 (lower-case base, lower-case extension, both), one
// that needs a long name, and a deleted one: listed as fls lists them, and saved under those names.
TEST(FatDisks, ShortNamesKeepTheirCase)
{
    const std::string folder = testsupport::ScratchFolder("fat-case");
    const std::string image = folder + "/case.img";
    int code = -1;
    std::string make = "mkfs.fat -C " + Quoted(image) + " 4096 >/dev/null";
    for (const char* name : {"notes.txt", "NOTES2.txt", "notes3.TXT", "UPPER.TXT", "Mixed.txt", "gone.txt"})
        make += std::string(" && printf '") + name + "' > " + Quoted(folder + "/data") + " && mcopy -i " +
                Quoted(image) + " " + Quoted(folder + "/data") + " ::/" + name;
    RunCommand(make + " && mdel -i " + Quoted(image) + " ::/gone.txt", &code);
    ASSERT_EQ(code, 0);

    // fls keeps the case of names (the shared FAT listing helper folds it).
    std::vector<std::string> expected;
    for (const std::string& line : testsupport::Split(RunCommand("fls -r -p " + Quoted(image)), '\n'))
        if (line.rfind("r/r ", 0) == 0)
            expected.push_back(line.substr(line.find('\t') + 1));
    std::vector<std::string> listed = ListedPaths(Harness("ls --image " + Quoted(image), code));
    ASSERT_EQ(code, 0);
    std::sort(expected.begin(), expected.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"Mixed.txt", "NOTES2.txt", "UPPER.TXT", "_one.txt", "notes.txt",
                                                "notes3.TXT"}));
    EXPECT_EQ(listed, expected);

    // notes.txt is the first file mcopy placed: cluster 2, the id the listing gives it.
    const std::string out = testsupport::ScratchFolder("fat-case-saved");
    EXPECT_EQ(Harness("save --image " + Quoted(image) + " 2 " + Quoted(out), code), "0\n");
    EXPECT_EQ(testsupport::ReadWholeFile(out + "/notes.txt"), "notes.txt");
}

// The label of a FAT volume whose sectors are not the device's: a 512-byte-sector FAT12 read by 4096-byte sectors
// and a 4096-byte-sector FAT16 read by 512-byte sectors, each beside the same image read by its own sector size.
TEST(FatDisks, LabelsOfFileSystemsWithAnotherSectorSize)
{
    const std::string folder = testsupport::ScratchFolder("fat-label-sectors");
    const std::string fat12 = folder + "/fat12.img";
    const std::string fat16 = folder + "/fat16.img";
    int code = -1;
    // Files in the root, so that the sectors around the root directory are not empty.
    RunCommand("mkfs.fat -C -F 12 -n LABEL12 " + Quoted(fat12) + " 4096 >/dev/null && mkfs.fat -C -F 16 -S 4096 " +
                   "-n LABEL16 " + Quoted(fat16) + " 65536 >/dev/null && head -c 20000 /dev/urandom > " +
                   Quoted(folder + "/data") + " && mcopy -i " + Quoted(fat12) + " " + Quoted(folder + "/data") +
                   " ::/DATA.BIN && mcopy -i " + Quoted(fat16) + " " + Quoted(folder + "/data") + " ::/DATA.BIN",
               &code);
    ASSERT_EQ(code, 0);
    const std::string listing =
        Harness("volumes", code, fat12 + "@4096;" + fat16 + ";" + fat12 + ";" + fat16 + "@4096");
    ASSERT_EQ(code, 0);
    // The file-system volumes: index, kind 1, code, letter, label, ...
    std::vector<std::string> labels;
    for (const std::string& line : testsupport::Split(listing, '\n')) {
        const std::vector<std::string> f = testsupport::Split(line, '\t');
        if (f.size() > 4 && f[1] == "1")
            labels.push_back(f[4]);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"LABEL12", "LABEL16", "LABEL12", "LABEL16"})) << listing;
}

// Long names holding a control byte (written into an mtools volume's long-name entries): saved under names in
// which the byte is "_".
TEST(FatDisks, ControlBytesInLongNamesAreSavedAsUnderscores)
{
    const std::string folder = testsupport::ScratchFolder("fat-control-names");
    const std::string image = folder + "/control.img";
    const char controls[] = {'\x01', '\x1F', '\x7F', '\n', '\r'};
    const size_t count = sizeof controls;
    int code = -1;
    std::string make = "mkfs.fat -C " + Quoted(image) + " 4096 >/dev/null";
    for (size_t k = 0; k < count; ++k)
        make += " && printf " + std::to_string(k) + " > " + Quoted(folder + "/data") + " && mcopy -i " +
                Quoted(image) + " " + Quoted(folder + "/data") + " ::/ctrl@name" + std::to_string(k) + ".txt";
    RunCommand(make, &code);
    ASSERT_EQ(code, 0);
    // The first units of each long name, in the order mcopy wrote the files: "@" becomes the control byte.
    std::string bytes = testsupport::ReadWholeFile(image);
    const std::string units("c\0t\0r\0l\0@\0", 10);
    size_t at = 0;
    for (char control : controls) {
        at = bytes.find(units, at);
        ASSERT_NE(at, std::string::npos);
        bytes[at + 8] = control;
    }
    ASSERT_EQ(bytes.find(units, at), std::string::npos);
    std::ofstream(image, std::ios::binary | std::ios::trunc) << bytes;

    // Each file of one cluster, placed from cluster 2 on: its id.
    const std::string out = testsupport::ScratchFolder("fat-control-names-saved");
    for (size_t k = 0; k < count; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(Harness("save --image " + Quoted(image) + " " + std::to_string(k + 2) + " " + Quoted(out), code),
                  "0\n");
        EXPECT_EQ(testsupport::ReadWholeFile(out + "/ctrl_name" + std::to_string(k) + ".txt"), std::to_string(k));
    }
    size_t saved = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
        const std::string name = entry.path().filename().string();
        auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
        EXPECT_EQ(std::count_if(name.begin(), name.end(), control), 0) << name;
        ++saved;
    }
    EXPECT_EQ(saved, count);
}

}  // namespace
