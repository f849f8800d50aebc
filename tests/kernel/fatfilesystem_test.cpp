// The FAT reader: listings of real volumes against The Sleuth Kit, damaged FATs and directories, entry decoding,
// streams, saving and the saved state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "fakevolumeio.h"
#include "kernel/kfatfilesystem.h"
#include "kernel/knodetree.h"
#include "memstorage.h"
#include "platform/textconv.h"
#include "platform/timeconv.h"
#include "testpaths.h"

using testsupport::FakeVolumeIO;

namespace {

// ---- listings

// One file or folder as a listing shows it: the path from the root (lower case, since The Sleuth Kit applies the
// lower-case flags of short names), deleted or not, and for files the size and modification time.
struct Listed {
    std::string path;
    bool folder = false;
    bool deleted = false;
    uint64_t size = 0;
    std::string modified;  // "YYYY-MM-DD HH:MM:SS" of the DOS stamp
    uint64_t inode = 0;    // The Sleuth Kit's address (its own listing only)
    const tagFatFileNode* record = nullptr;  // ours only

    std::string Key() const
    {
        std::string key = std::string(folder ? "d " : "f ") + (deleted ? "* " : "  ") + path;
        if (!folder)
            key += " " + std::to_string(size) + " " + modified;
        return key;
    }
};

std::string DosText(uint64_t fileTime)
{
    if (fileTime == 0)
        return "0000-00-00 00:00:00";
    plat::CalendarTime c = plat::FileTimeToCalendar(fileTime);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute,
                  c.second);
    return text;
}

std::vector<std::string> Split(const std::string& line, char sep)
{
    std::vector<std::string> parts;
    std::stringstream in(line);
    std::string part;
    while (std::getline(in, part, sep))
        parts.push_back(part);
    return parts;
}

// `fls -r -p -l -z UTC`: every entry but the volume label, the virtual files and the orphans.
std::vector<Listed> FlsListing(const std::string& image)
{
    std::vector<Listed> out;
    std::stringstream in(testsupport::RunCommand("fls -r -p -l -z UTC '" + image + "'"));
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f = Split(line, '\t');
        if (f.size() < 7 || f[0].size() < 3)
            continue;
        Listed e;
        e.folder = f[0][0] == 'd';
        e.deleted = f[0].find(" * ") != std::string::npos;
        e.inode = std::strtoull(f[0].substr(f[0].rfind(' ') + 1).c_str(), nullptr, 10);
        e.path = plat::AsciiLower(f[1]);
        if (f[0][0] == 'v' || f[0][0] == 'V' || e.path.rfind("$orphanfiles", 0) == 0 ||
            e.path.find("(volume label entry)") != std::string::npos)
            continue;
        e.modified = f[2].substr(0, 19);
        e.size = std::strtoull(f[6].c_str(), nullptr, 10);
        out.push_back(e);
    }
    return out;
}

// What our tree shows of The Sleuth Kit's listing: files with data, and the folders above them.
std::vector<Listed> AsTreeShowsIt(const std::vector<Listed>& all)
{
    std::vector<Listed> files;
    for (const Listed& e : all)
        if (!e.folder && e.size > 0)
            files.push_back(e);
    std::vector<Listed> out = files;
    for (const Listed& e : all) {
        if (!e.folder)
            continue;
        bool kept = std::any_of(files.begin(), files.end(),
                                [&](const Listed& f) { return f.path.rfind(e.path + "/", 0) == 0; });
        if (kept)
            out.push_back(e);
    }
    return out;
}

// The tree below the root, "Lost Files" apart.
std::vector<Listed> TreeListing(const KNodeTree& tree, std::vector<Listed>* lost = nullptr)
{
    std::vector<Listed> out;
    struct Item {
        const tagTreeNode* node;
        std::string path;
        bool inLost;
    };
    std::vector<Item> pending;
    for (const tagTreeNode* c = tree.GetFirstChild(tree.GetRoot()); c != nullptr; c = tree.GetNextSibling(c))
        pending.push_back({c, "", c->pRecord->u32Id == kLostFilesNodeId && (c->pRecord->u8State & kStateVirtual)});
    while (!pending.empty()) {
        Item item = pending.back();
        pending.pop_back();
        const auto* r = static_cast<const tagFatFileNode*>(item.node->pRecord);
        std::string path = item.path.empty() ? r->pName : item.path + "/" + r->pName;
        for (const tagTreeNode* c = tree.GetFirstChild(item.node); c != nullptr; c = tree.GetNextSibling(c))
            pending.push_back({c, path, item.inLost});
        if (item.inLost && r->u32Id == kLostFilesNodeId && item.path.empty())
            continue;
        Listed e;
        e.path = plat::AsciiLower(path);
        e.folder = IsFolderRecord(r);
        e.deleted = (r->u8State & kStateDeleted) != 0;
        e.size = r->u64Size;
        e.modified = DosText(r->u64Modified);
        e.record = r;
        (item.inLost ? (lost != nullptr ? *lost : out) : out).push_back(e);
    }
    return out;
}

std::vector<std::string> Keys(const std::vector<Listed>& list)
{
    std::vector<std::string> keys;
    for (const Listed& e : list)
        keys.push_back(e.Key());
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Every entry as "type deleted name size" (sizes of files only).
std::string NameKey(bool folder, bool deleted, const std::string& name, uint64_t size)
{
    return std::string(folder ? "d " : "f ") + (deleted ? "* " : "  ") + plat::AsciiLower(name) +
           (folder ? "" : " " + std::to_string(size));
}

std::vector<std::string> Names(const std::vector<Listed>& list)
{
    std::vector<std::string> keys;
    for (const Listed& e : list)
        keys.push_back(NameKey(e.folder, e.deleted, e.path.substr(e.path.rfind('/') + 1), e.size));
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The names of the node table's entries, but for those in a deleted folder whose first cluster is in use (The
// Sleuth Kit does not open such a folder; the reader does, when the cluster still begins with its "." entries).
std::vector<std::string> TableNames(KFatFileSystem& reader)
{
    KFatFileNode& table = reader.GetNodeTable();
    std::map<uint32_t, bool> opened;  // folder id -> The Sleuth Kit reads it
    for (int32_t i = 0; i < table.GetCount(); ++i) {
        const tagFatFileNode* r = table.GetNode(static_cast<uint32_t>(i));
        if (IsFolderRecord(r))
            opened[r->u32Id] = opened[r->u32Id] || (r->u8State & kStateDeleted) == 0 ||
                               reader.GetFatEntry(r->u32FirstCluster) == 0;
    }
    std::vector<std::string> keys;
    for (int32_t i = 2; i < table.GetCount(); ++i) {
        const tagFatFileNode* r = table.GetNode(static_cast<uint32_t>(i));
        if (opened[r->u32ParentId])
            keys.push_back(NameKey(IsFolderRecord(r), (r->u8State & kStateDeleted) != 0, r->pName, r->u64Size));
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

// A reader over an image file, listed and built into a tree.
struct Opened {
    std::unique_ptr<FakeVolumeIO> volume;
    KFatFileSystem reader;
    KNodeTree tree;
    uint32_t loaded = ~0u;

    explicit Opened(std::unique_ptr<FakeVolumeIO> v) : volume(std::move(v))
    {
        reader.SetVolume(volume.get());
        loaded = reader.LoadFileSystem(-1);
        if (loaded == 0)
            reader.BuildFileTree(&tree);
    }
    static std::unique_ptr<Opened> FromFile(const std::string& path)
    {
        auto v = FakeVolumeIO::FromFile(path);
        return v == nullptr ? nullptr : std::make_unique<Opened>(std::move(v));
    }
};

std::string StreamBytes(IOutStream* stream)
{
    std::string bytes;
    if (stream == nullptr)
        return bytes;
    uint64_t size = 0;
    stream->GetSize(&size);
    bytes.resize(size);
    uint64_t done = 0;
    stream->Read(bytes.data(), size, &done);
    bytes.resize(done);
    return bytes;
}

std::string ReaderBytes(KFatFileSystem& reader, const tagFileNode* record)
{
    std::unique_ptr<IOutStream> stream(reader.OpenStream(record));
    return StreamBytes(stream.get());
}

// ---- The Sleuth Kit as the oracle

struct OracleCase {
    const char* image;
    bool shared;            // one of the real images of others
    int contentsCompared;   // files at least whose contents are compared
    bool folderLoop = false;  // folders that hold each other
};

class FatOracleTest : public ::testing::TestWithParam<OracleCase> {};

TEST_P(FatOracleTest, ListingAndContentsMatchTheSleuthKit)
{
    const OracleCase& c = GetParam();
    std::string path = c.shared ? testsupport::SharedFixture(std::string("fs-images/") + c.image)
                                : testsupport::TestData(c.image);
    if (path.empty())
        GTEST_SKIP() << "the shared fixtures are not present";
    auto opened = Opened::FromFile(path);
    ASSERT_NE(opened, nullptr) << path;
    ASSERT_EQ(opened->loaded, 0u);

    std::vector<Listed> theirs = FlsListing(path);
    ASSERT_FALSE(theirs.empty());
    std::vector<Listed> ours = TreeListing(opened->tree);
    EXPECT_EQ(Keys(ours), Keys(AsTreeShowsIt(theirs)));
    // The node table holds the entries that the tree leaves out too (empty files and folders): the same names,
    // each as often. Where folders form a loop, The Sleuth Kit reads a folder once more than the reader, which
    // reads each cluster once: there only the names are compared.
    std::vector<std::string> tableNames = TableNames(opened->reader);
    std::vector<std::string> names = Names(theirs);
    if (c.folderLoop) {
        tableNames.erase(std::unique(tableNames.begin(), tableNames.end()), tableNames.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
    }
    EXPECT_EQ(tableNames, names);

    // Contents: every file whose path names one entry on both sides. A deleted file is compared when its clusters
    // are all free still (icat -r passes over clusters in use, the reader follows them).
    std::map<std::string, std::vector<const Listed*>> byPath;
    for (const Listed& e : theirs)
        byPath[e.path].push_back(&e);
    KFatFileSystem& reader = opened->reader;
    const uint64_t clusterBytes = uint64_t{reader.GetSectorsPerCluster()} * 512;
    auto free = [&](const tagFatFileNode* r) {
        for (uint64_t i = 0; i < (r->u64Size + clusterBytes - 1) / clusterBytes; ++i)
            if (reader.GetFatEntry(static_cast<uint32_t>(r->u32FirstCluster + i)) != 0)
                return false;
        return true;
    };
    int compared = 0;
    for (const Listed& e : ours) {
        auto it = byPath.find(e.path);
        if (e.folder || it == byPath.end() || it->second.size() != 1 || (e.deleted && !free(e.record)))
            continue;
        std::string command = std::string(e.deleted ? "icat -r '" : "icat '") + path + "' " +
                              std::to_string(it->second[0]->inode);
        std::string expected = testsupport::RunCommand(command);
        std::string actual = ReaderBytes(reader, e.record);
        EXPECT_EQ(actual.size(), expected.size()) << e.path;
        EXPECT_TRUE(actual == expected) << e.path;
        ++compared;
    }
    EXPECT_GE(compared, c.contentsCompared);
}

INSTANTIATE_TEST_SUITE_P(
    Images, FatOracleTest,
    ::testing::Values(OracleCase{"fat12-tree.img", false, 14}, OracleCase{"fat16-tree.img", false, 14},
                      OracleCase{"fat32-tree.img", false, 14}, OracleCase{"fat16-files.img", false, 13},
                      OracleCase{"fat12-fragmented.img", false, 2}, OracleCase{"fat12.raw.gz", true, 1},
                      OracleCase{"fat16.raw.gz", true, 1}, OracleCase{"fat_deleted_dir.raw.gz", true, 0},
                      OracleCase{"fat_lfn_test.raw.gz", true, 1}, OracleCase{"fat_dir.raw.gz", true, 0},
                      OracleCase{"fat_noloop.raw.gz", true, 0}, OracleCase{"fat_unusual_cluster.raw.gz", true, 1},
                      OracleCase{"fat32_loop.raw.gz", true, 2, true}),
    [](const ::testing::TestParamInfo<OracleCase>& param) {
        std::string name = param.param.image;
        name = name.substr(0, name.find('.'));
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

}  // namespace
