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
        if (!path.empty())   // a missing image has failed the test already
            out.push_back({what, "--image '" + path + "'", "", path});
    };
    image("mkntfs", TestData("ntfs.img"));
    image("mkntfs and ntfscp", TestData("ntfs-files.img"));
    image("deleted, compressed, sparse, attribute list, encrypted", CommittedFixture("ntfs/ntfs-features.img.xz"));
    image("fragmented $MFT with odd runs", CommittedFixture("ntfs/ntfs-frag512.img.xz"));
    image("shared ntfs3", CommittedFixture("fs-images/ntfs3.raw.gz"));
    image("shared ntfs3 with an attribute list", CommittedFixture("fs-images/ntfs3_attrlist.raw.gz"));

    // The NTFS volumes of the dynamic disks, read through the volume layouts; fls and icat read a copy of each
    // volume's sectors.
    std::string disks = CommittedArchive("windows-dynamic-disks/ldm-2003r2.tar.xz");
    if (disks.empty()) {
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
    EXPECT_EQ(dynamic, 6u);
}

// Names with " * : < > ? \ | as ntfs-3g writes them: listed as fls lists them (children placed under such a
// folder), and saved under those names, which a Linux folder takes as they are.
TEST(NtfsAgainstTheSleuthKit, NamesThatOnlyWindowsForbids)
{
    const std::string scratch = ScratchFolder("ntfs-forbidden-names");
    const std::string image = scratch + "/names.img";
    int code = 0;
    std::string how = RunCommand("'" VARDAMO_SOURCE_DIR "/tests/fixtures/ntfs/make-forbidden-names.sh' '" + image +
                                     "'",
                                 &code);
    ASSERT_EQ(code, 0) << how;
    const bool mounted = how == "mounted\n";
    if (!mounted)
        std::printf("no ntfs-3g mount here: the root files only (ntfscp)\n");
    TskVolume v{"forbidden characters", "--image '" + image + "'", "", image};
    std::map<uint32_t, TskEntry> ours = HarnessEntries(v);
    CompareListings(v, ours);

    std::set<std::string> names;
    for (const auto& [record, e] : ours)
        names.insert(e.name);
    for (const char* n : {"a:b.txt", "what?.txt", "back\\slash.txt", "say \"hi\".txt", "star*.bin", "less<more>.txt",
                          "pipe|line.txt"})
        EXPECT_EQ(names.count(n), 1u) << n;
    if (mounted) {
        for (const char* n : {"dir:with:colons", "sub|dir?", "deep\\name*.bin", "gone:soon?.txt", "removed|too.bin"})
            EXPECT_EQ(names.count(n), 1u) << n;
    }

    // Saved under their own names, with the bytes icat gives.
    size_t saved = 0;
    for (const auto& [record, e] : ours) {
        if (e.folder)
            continue;
        std::string folder = scratch + "/saved-" + std::to_string(record);
        std::filesystem::create_directories(folder);
        EXPECT_EQ(v.Harness("save", std::to_string(record) + " '" + folder + "'"), "0\n") << e.name;
        EXPECT_TRUE(ReadWholeFile(folder + "/" + e.name) ==
                    RunCommand("icat '" + image + "' " + std::to_string(record)))
            << e.name;
        ++saved;
    }
    EXPECT_GE(saved, mounted ? 10u : 7u);
}

// Volumes whose drive sectors are larger than 512 bytes (mkntfs -s 4096 as on 4Kn drives, and -s 2048), so that
// each record is one such sector: listed and read as fls and icat list and read them, from an image read in
// 512-byte sectors, from a disk of the volume's own sector size, and through the full scan's candidate of each.
TEST(NtfsAgainstTheSleuthKit, VolumesOfLargeSectors)
{
    struct Case {
        uint32_t sector;
        uint32_t cluster;
    };
    for (const Case& c : {Case{4096, 4096}, Case{2048, 8192}}) {
        const std::string what = std::to_string(c.sector) + "-byte sectors";
        const std::string scratch = ScratchFolder("ntfs-sectors-" + std::to_string(c.sector));
        const std::string image = scratch + "/volume.img";
        int code = 0;
        std::string how = RunCommand("'" VARDAMO_SOURCE_DIR "/tests/kernel/fs/ntfs/make-sector-volume.sh' '" + image +
                                         "' " + std::to_string(c.sector) + " " + std::to_string(c.cluster),
                                     &code);
        ASSERT_EQ(code, 0) << how;
        const bool mounted = how == "mounted\n";
        if (!mounted)
            std::printf("no ntfs-3g mount here: the root files only (ntfscp)\n");

        // The disk's volume list holds the volume as kind 7.
        const std::string disk = image + "@" + std::to_string(c.sector);
        std::string index;
        std::istringstream lines(RunCommand("VARDAMO_DISKS='" + disk + "' '" VARDAMO_HARNESS "' volumes 2>/dev/null"));
        for (std::string text; std::getline(lines, text) && index.empty();) {
            std::vector<std::string> f;
            std::istringstream fields(text);
            for (std::string field; std::getline(fields, field, '\t');)
                f.push_back(field);
            if (f.size() > 2 && f[2] == "7")
                index = f[0];
        }
        ASSERT_FALSE(index.empty()) << what;

        const TskVolume views[] = {
            {what + ", image", "--image '" + image + "'", "", image},
            {what + ", disk", index, disk, image},
            {what + ", full scan", "--image '" + image + "'", "", image, "lsfound", "1"},
            {what + ", full scan of the disk", index, disk, image, "lsfound", "1"},
        };
        for (const TskVolume& v : views) {
            std::map<uint32_t, TskEntry> ours = HarnessEntries(v);
            EXPECT_GE(ours.size(), mounted ? 130u : 4u) << v.what;
            CompareListings(v, ours);
            EXPECT_GE(CompareContents(v, ours, scratch + "/saved-" + std::to_string(&v - views)), mounted ? 125u : 4u)
                << v.what;
        }
    }
}
