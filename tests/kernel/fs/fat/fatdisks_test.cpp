// FAT volumes as the tools of other systems make them, through the harness: standard floppies, short names with
// their case bits, and volumes whose sector size differs from the device's.
#include <gtest/gtest.h>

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

}  // namespace
