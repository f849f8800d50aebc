// The NTFS reader against The Sleuth Kit on every NTFS volume we have, through the harness: what
// `vardamo-harness ls` lists (names, parents, sizes, live or deleted) against `fls -r -p -l`, and what `cat` and
// `save` give against `icat`.
#include <gtest/gtest.h>

#include <filesystem>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/fs/tagfilenode.h"
#include "testpaths.h"
#include "tsklisting.h"

using namespace testsupport;

namespace {

// The bytes of files against icat: every compressed one (saved: the stream refuses compressed data) and some 150
// live and 40 deleted others (cat), spread over the volume. Encrypted files have a test of their own.
size_t CompareContents(const TskVolume& v, const std::map<uint32_t, TskEntry>& ours, const std::string& scratch)
{
    size_t counts[2] = {0, 0};
    for (const auto& [record, e] : ours)
        ++counts[e.deleted ? 1 : 0];
    const size_t stride[2] = {counts[0] / 150 + 1, counts[1] / 40 + 1};
    size_t seen[2] = {0, 0};
    size_t compared = 0;
    for (const auto& [record, e] : ours) {
        if (e.folder || e.encrypted)
            continue;
        if (!e.compressed && seen[e.deleted ? 1 : 0]++ % stride[e.deleted ? 1 : 0] != 0)
            continue;
        std::string expected = RunCommand("icat '" + v.image + "' " + std::to_string(record));
        std::string bytes;
        if (e.compressed) {
            std::string folder = scratch + "/" + std::to_string(record);
            std::filesystem::create_directories(folder);
            EXPECT_EQ(v.Harness("save", std::to_string(record) + " '" + folder + "'"), "0\n") << e.name;
            bytes = ReadWholeFile(folder + "/" + e.name);
        } else {
            bytes = v.Harness("cat", std::to_string(record));
        }
        EXPECT_TRUE(bytes == expected) << v.what << ": " << e.name << " (" << record << "): " << bytes.size()
                                       << " bytes against " << expected.size();
        ++compared;
    }
    return compared;
}

std::vector<TskVolume> Volumes()
{
    std::vector<TskVolume> out;
    auto image = [&](const char* what, const std::string& path) {
        if (path.empty())
            std::printf("skipped (%s): the shared fixtures are not here\n", what);
        else
            out.push_back({what, "--image '" + path + "'", "", path});
    };
    image("mkntfs", TestData("ntfs.img"));
    image("mkntfs and ntfscp", TestData("ntfs-files.img"));
    image("deleted, compressed, sparse, attribute list, encrypted", CommittedFixture("ntfs/ntfs-features.img.xz"));
    image("fragmented $MFT with odd runs", CommittedFixture("ntfs/ntfs-frag512.img.xz"));
    image("shared ntfs3", SharedFixture("fs-images/ntfs3.raw.gz"));
    image("shared ntfs3 with an attribute list", SharedFixture("fs-images/ntfs3_attrlist.raw.gz"));

    // The NTFS volumes of the dynamic disks, read through the volume layouts; fls and icat read a copy of each
    // volume's sectors.
    std::string disks = SharedArchive("windows-dynamic-disks/ldm-2003r2.tar.xz");
    if (disks.empty()) {
        std::printf("skipped (dynamic disks): the shared fixtures are not here\n");
        return out;
    }
    std::string spec;
    for (const char* d : {"mirrored-1", "mirrored-2", "raid5-1", "raid5-2", "raid5-3", "simple-1", "spanned-1",
                          "spanned-2", "striped-1", "striped-2"})
        spec += disks + "/ldm-2003r2-" + d + ".img;";
    std::istringstream lines(RunCommand("VARDAMO_DISKS='" + spec + "' '" VARDAMO_HARNESS "' volumes 2>/dev/null"));
    std::string scratch = ScratchFolder("ntfs-dynamic-volumes");
    for (std::string text; std::getline(lines, text);) {
        std::vector<std::string> f;
        std::istringstream fields(text);
        for (std::string field; std::getline(fields, field, '\t');)
            f.push_back(field);
        if (f.size() < 6 || f[2] != "7")
            continue;
        TskVolume v{"dynamic volume " + f[4], f[0], spec, scratch + "/" + f[0] + ".img"};
        RunCommand("VARDAMO_DISKS='" + spec + "' '" VARDAMO_HARNESS "' readvol " + f[0] + " 0 " + f[5] + " > '" +
                   v.image + "' 2>/dev/null");
        out.push_back(v);
    }
    return out;
}

}  // namespace

TEST(NtfsAgainstTheSleuthKit, HarnessListingsAndContents)
{
    size_t compared = 0;
    size_t dynamic = 0;
    for (const TskVolume& v : Volumes()) {
        std::map<uint32_t, TskEntry> ours = HarnessEntries(v);
        CompareListings(v, ours);
        compared += CompareContents(v, ours, ScratchFolder("ntfs-tsk"));
        dynamic += v.disks.empty() ? 0 : 1;
    }
    EXPECT_GT(compared, 150u);
    if (!SharedArchive("windows-dynamic-disks/ldm-2003r2.tar.xz").empty()) {
        EXPECT_EQ(dynamic, 6u);
    }
}
