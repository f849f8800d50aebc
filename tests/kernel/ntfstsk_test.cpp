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

#include "kernel/tagfilenode.h"
#include "testpaths.h"

using namespace testsupport;

namespace {

constexpr uint32_t kRootRecord = 5;
constexpr uint32_t kOrphan = UINT32_MAX;  // fls lists it under $OrphanFiles: its folder is not known

struct Entry {
    std::string name;
    uint32_t parent = 0;
    bool deleted = false;
    bool folder = false;
    uint64_t size = 0;
    bool compressed = false;
    bool encrypted = false;
};

// What fls lists, by MFT record: every name of the record (hard links), the system files, their streams and the
// nameless records of $OrphanFiles left out, and names in a folder's index that now point at another record.
std::multimap<uint32_t, Entry> FlsEntries(const std::string& image)
{
    std::multimap<uint32_t, Entry> out;
    std::map<std::string, uint32_t> folders{{"", kRootRecord}};
    static const std::regex line(R"(^(\S)/(\S) (\* )?(\d+)(-\d+-\d+)?(\(realloc\))?:\t([^\t]*)\t.*\t(\d+)\t\d+\t\d+$)");
    std::istringstream lines(RunCommand("fls -r -p -l '" + image + "'"));
    std::vector<std::pair<uint32_t, std::pair<std::string, Entry>>> pending;
    for (std::string text; std::getline(lines, text);) {
        std::smatch m;
        if (!std::regex_match(text, m, line))
            continue;
        std::string path = m[7];
        auto record = static_cast<uint32_t>(std::stoul(m[4]));
        bool folder = m[2] == "d";
        if (folder)
            folders[path] = record;
        size_t slash = path.rfind('/');
        std::string dir = slash == std::string::npos ? "" : path.substr(0, slash);
        Entry e;
        e.name = path.substr(slash == std::string::npos ? 0 : slash + 1);
        e.deleted = m[3].matched && !m[6].matched;
        e.folder = folder;
        e.size = std::stoull(m[8]);
        bool orphan = dir == "$OrphanFiles";
        if (m[6].matched || e.name.find(':') != std::string::npos || (path[0] == '$' && !orphan) ||
            std::regex_match(e.name, std::regex(R"(OrphanFile-\d+)")))
            continue;
        pending.push_back({record, {orphan ? "$OrphanFiles" : dir, e}});
    }
    for (auto& [record, item] : pending) {
        item.second.parent = item.first == "$OrphanFiles" ? kOrphan : folders.at(item.first);
        out.emplace(record, item.second);
    }
    return out;
}

// How the harness reaches a volume: "--image PATH", or an index of the volume list with the disks attached.
struct Volume {
    std::string what;
    std::string argument;   // the VOLUME argument
    std::string disks;      // VARDAMO_DISKS, when the volume comes from the volume list
    std::string image;      // the file system's bytes from its first sector, for fls and icat

    std::string Harness(const std::string& command, const std::string& rest = "") const
    {
        std::string env = disks.empty() ? "" : "VARDAMO_DISKS='" + disks + "' ";
        return RunCommand(env + "'" VARDAMO_HARNESS "' " + command + " " + argument + " " + rest + " 2>/dev/null");
    }
};

// What `vardamo-harness ls` lists, by record: the folder "Lost Files" and the folders made up in it left out
// (what lies below them has lost its folder).
std::map<uint32_t, Entry> HarnessEntries(const Volume& v)
{
    std::map<uint32_t, Entry> out;
    static const std::regex line(R"(^(\d+)\t(\d+)\t(live|deleted)\t([0-9a-f]+)\t(\d+)\t[^\t]*\t[^\t]*\t(.*)$)");
    static const std::regex madeUp(R"(^Lost Files(/\$Dir\d{5})?$)");
    std::istringstream lines(v.Harness("ls"));
    for (std::string text; std::getline(lines, text);) {
        std::smatch m;
        if (!std::regex_match(text, m, line)) {
            ADD_FAILURE() << v.what << ": ls printed " << text;
            continue;
        }
        std::string path = m[6];
        auto id = static_cast<uint32_t>(std::stoul(m[1]));
        bool folder = (std::stoul(m[4], nullptr, 16) & kAttrDirectory) != 0;
        if (folder && std::regex_match(path, madeUp))
            continue;
        // The system's own folders ($Extend) are not listed by fls.
        auto parent = static_cast<uint32_t>(std::stoul(m[2]));
        if (parent > kLostFilesNodeId && parent < 12)
            continue;
        Entry e;
        e.name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
        e.parent = parent == kRootNodeId ? kRootRecord : parent == kLostFilesNodeId ? kOrphan : parent;
        e.deleted = m[3] == "deleted";
        e.folder = folder;
        e.size = std::stoull(m[5]);
        e.compressed = (std::stoul(m[4], nullptr, 16) & kAttrCompressed) != 0;
        e.encrypted = (std::stoul(m[4], nullptr, 16) & kAttrEncrypted) != 0;
        out[id] = e;
    }
    return out;
}

// The listings agree: every file with data and every folder with such a file below it (what a tree shows) that
// fls lists is listed, and everything listed is in fls, with one of its names, its folder (or none, for what
// fls cannot place), its size and its state.
void CompareListings(const Volume& v, const std::map<uint32_t, Entry>& ours)
{
    std::multimap<uint32_t, Entry> fls = FlsEntries(v.image);
    for (const auto& [record, e] : fls) {
        auto it = ours.find(record);
        if (it == ours.end()) {
            EXPECT_TRUE(e.folder || e.size == 0) << v.what << ": record " << record << " (" << e.name
                                                 << ") is not listed";
            continue;
        }
        const Entry& o = it->second;
        EXPECT_EQ(o.deleted, e.deleted) << v.what << ": record " << record << " " << e.name;
        EXPECT_EQ(o.folder, e.folder) << v.what << ": record " << record << " " << e.name;
        if (!e.folder) {
            EXPECT_EQ(o.size, e.size) << v.what << ": record " << record << " " << e.name;
        }
    }
    for (const auto& [record, o] : ours) {
        auto [first, last] = fls.equal_range(record);
        if (first == last) {
            ADD_FAILURE() << v.what << ": record " << record << " (" << o.name << ") is not listed by fls";
            continue;
        }
        bool named = false;
        bool placed = false;
        for (auto it = first; it != last; ++it) {
            named = named || it->second.name == o.name;
            placed = placed || it->second.parent == o.parent ||
                     (it->second.parent == kOrphan && ours.count(o.parent) == 0);
        }
        EXPECT_TRUE(named) << v.what << ": record " << record << " is named " << o.name;
        EXPECT_TRUE(placed) << v.what << ": record " << record << " " << o.name << " lies in " << o.parent;
    }
}

// The bytes of files against icat: every compressed one (saved: the stream refuses compressed data) and some 150
// live and 40 deleted others (cat), spread over the volume. Encrypted files have a test of their own.
size_t CompareContents(const Volume& v, const std::map<uint32_t, Entry>& ours, const std::string& scratch)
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

std::vector<Volume> Volumes()
{
    std::vector<Volume> out;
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
        Volume v{"dynamic volume " + f[4], f[0], spec, scratch + "/" + f[0] + ".img"};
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
    for (const Volume& v : Volumes()) {
        std::map<uint32_t, Entry> ours = HarnessEntries(v);
        CompareListings(v, ours);
        compared += CompareContents(v, ours, ScratchFolder("ntfs-tsk"));
        dynamic += v.disks.empty() ? 0 : 1;
    }
    EXPECT_GT(compared, 150u);
    if (!SharedArchive("windows-dynamic-disks/ldm-2003r2.tar.xz").empty()) {
        EXPECT_EQ(dynamic, 6u);
    }
}
