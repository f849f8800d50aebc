// The NTFS reader against The Sleuth Kit on every NTFS image we have: the records listed (names, parents, sizes,
// live or deleted) against `fls -r -p -l`, and the bytes of the files against `icat`.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ntfslisting.h"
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

// What the reader lists, by record: nodes 0 and 1 and the records of the system's own folders left out.
std::map<uint32_t, Entry> ReaderEntries(const NtfsListing& l)
{
    std::map<uint32_t, Entry> out;
    KNtfsFileNode& table = l.fs->GetNodeTable();
    for (int32_t i = 2; i < table.GetCount(); ++i) {
        const tagNtfsFileNode* n = table.GetNode(static_cast<uint32_t>(i));
        if (n->u32ParentId > kLostFilesNodeId && n->u32ParentId < 12)
            continue;
        Entry e;
        e.name = n->pName;
        e.parent = n->u32ParentId == kRootNodeId ? kRootRecord
                   : n->u32ParentId == kLostFilesNodeId ? kOrphan
                                                        : n->u32ParentId;
        e.deleted = (n->u8State & kStateDeleted) != 0;
        e.folder = IsFolderRecord(n);
        e.size = n->u64Size;
        out[n->u32Id] = e;
    }
    return out;
}

void CompareListings(const std::string& image, const NtfsListing& l)
{
    std::multimap<uint32_t, Entry> fls = FlsEntries(image);
    std::map<uint32_t, Entry> ours = ReaderEntries(l);
    EXPECT_EQ(fls.empty(), ours.empty()) << image;
    std::set<uint32_t> flsRecords;
    for (const auto& [record, e] : fls) {
        flsRecords.insert(record);
        auto it = ours.find(record);
        if (it == ours.end()) {
            ADD_FAILURE() << image << ": record " << record << " (" << e.name << ") is not listed";
            continue;
        }
        const Entry& o = it->second;
        EXPECT_EQ(o.deleted, e.deleted) << image << ": record " << record << " " << e.name;
        EXPECT_EQ(o.folder, e.folder) << image << ": record " << record << " " << e.name;
        if (!e.folder) {
            EXPECT_EQ(o.size, e.size) << image << ": record " << record << " " << e.name;
        }
    }
    for (const auto& [record, o] : ours) {
        auto [first, last] = fls.equal_range(record);
        if (first == last) {
            ADD_FAILURE() << image << ": record " << record << " (" << o.name << ") is not listed by fls";
            continue;
        }
        // One of the record's names, and its folder (fls puts in $OrphanFiles what it cannot place).
        bool named = false;
        bool placed = false;
        for (auto it = first; it != last; ++it) {
            named = named || it->second.name == o.name;
            placed = placed || it->second.parent == o.parent ||
                     (it->second.parent == kOrphan && ours.count(o.parent) == 0);
        }
        EXPECT_TRUE(named) << image << ": record " << record << " is named " << o.name;
        EXPECT_TRUE(placed) << image << ": record " << record << " " << o.name << " lies in " << o.parent;
    }
}

// The bytes of files against icat: every compressed one and some 150 live and 40 deleted others, spread over the
// volume; plain files through OpenStream, compressed ones through SaveFile (encrypted ones have a test of their
// own).
size_t CompareContents(const std::string& image, const NtfsListing& l, const std::string& scratch)
{
    size_t counts[2] = {0, 0};
    for (const auto& [path, node] : l.paths)
        ++counts[(node->u8State & kStateDeleted) != 0 ? 1 : 0];
    const size_t stride[2] = {counts[0] / 150 + 1, counts[1] / 40 + 1};
    size_t seen[2] = {0, 0};
    size_t compared = 0;
    for (const auto& [path, node] : l.paths) {
        if (IsFolderRecord(node) || node->u64Size == 0 || (node->u16Attributes & kAttrEncrypted) != 0)
            continue;
        int deleted = (node->u8State & kStateDeleted) != 0 ? 1 : 0;
        if ((node->u16Attributes & kAttrCompressed) == 0 && seen[deleted]++ % stride[deleted] != 0)
            continue;
        std::string expected = RunCommand("icat '" + image + "' " + std::to_string(node->u32Id));
        std::string bytes;
        if ((node->u16Attributes & kAttrCompressed) != 0) {
            std::string target = scratch + "/" + std::to_string(node->u32Id);
            EXPECT_EQ(l.fs->SaveFile(node, target), 0u) << path;
            bytes = ReadWholeFile(target);
        } else {
            bytes = ReadStream(l.fs->OpenStream(node));
        }
        EXPECT_TRUE(bytes == expected) << image << ": " << path << " (" << node->u32Id << "): " << bytes.size()
                                       << " bytes against " << expected.size();
        ++compared;
    }
    return compared;
}

struct Image {
    const char* what;
    std::string path;
};

std::vector<Image> Images()
{
    return {
        {"mkntfs", TestData("ntfs.img")},
        {"mkntfs and ntfscp", TestData("ntfs-files.img")},
        {"deleted, compressed, sparse, attribute list, encrypted", CommittedFixture("ntfs/ntfs-features.img.xz")},
        {"fragmented $MFT with odd runs", CommittedFixture("ntfs/ntfs-frag512.img.xz")},
        {"shared ntfs3", SharedFixture("fs-images/ntfs3.raw.gz")},
        {"shared ntfs3 with an attribute list", SharedFixture("fs-images/ntfs3_attrlist.raw.gz")},
    };
}

}  // namespace

TEST(NtfsAgainstTheSleuthKit, ListingsAndContents)
{
    size_t compared = 0;
    for (const Image& image : Images()) {
        if (image.path.empty()) {
            std::printf("skipped (%s): the shared fixtures are not here\n", image.what);
            continue;
        }
        NtfsListing l(image.path);
        ASSERT_EQ(l.result, 0u) << image.what;
        CompareListings(image.path, l);
        compared += CompareContents(image.path, l, ScratchFolder("ntfs-tsk"));
    }
    EXPECT_GT(compared, 150u);
}
