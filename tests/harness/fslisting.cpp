#include "fslisting.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "harness.h"
#include "platform/timeconv.h"

namespace harness {

void AppendEscaped(std::string& out, const char* text)
{
    if (text == nullptr)
        return;
    // Runs of plain bytes go in at once.
    const char* run = text;
    for (const char* p = text;; ++p) {
        const char c = *p;
        if (c != '\0' && c != '\t' && c != '\n' && c != '\r' && c != '\\')
            continue;
        out.append(run, static_cast<size_t>(p - run));
        if (c == '\0')
            return;
        out += '\\';
        out += c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : '\\';
        run = p + 1;
    }
}

std::string EscapeText(const char* text)
{
    std::string out;
    AppendEscaped(out, text);
    return out;
}

namespace {

// Depth first, in child order, without recursion: calls visit(node, path) for every node below the root, with the
// path from the root (names escaped, joined with "/"). The path is one buffer: each name is appended in place where
// its parent's path ends. The walk follows the nodes' own links and takes at most twice the tree's node count of
// steps, so it ends whatever the links hold.
template <class Visit>
void WalkTree(const KNodeTree& tree, Visit visit)
{
    const tagTreeNode* root = tree.GetRoot();
    if (root == nullptr)
        return;
    std::string path;
    std::vector<size_t> ends{0};   // where the path of each level's parent ends
    uint64_t budget = 2 * static_cast<uint64_t>(tree.GetNodeCount()) + 2;
    const tagTreeNode* x = tree.GetFirstChild(root);
    while (x != nullptr && budget-- > 0) {
        path.resize(ends.back());
        if (ends.size() > 1)
            path += '/';
        AppendEscaped(path, x->pRecord != nullptr ? x->pRecord->pName : "");
        visit(x, path);
        if (const tagTreeNode* child = tree.GetFirstChild(x)) {
            ends.push_back(path.size());
            x = child;
            continue;
        }
        // Up to the nearest ancestor (or the node itself) that has a next sibling.
        while (tree.GetNextSibling(x) == nullptr) {
            if (ends.size() <= 1 || budget-- == 0)
                return;
            ends.pop_back();
            x = tree.GetParent(x);
            if (x == nullptr || x == root)
                return;
        }
        x = tree.GetNextSibling(x);
    }
}

// The listing's lines, written into one buffer that goes to standard output 64 KiB at a time.
class LineWriter {
public:
    LineWriter() : m_Buffer(kSize) {}
    ~LineWriter() { Flush(); }
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    // Room for n more bytes (a long line is written through at once).
    char* Reserve(size_t n)
    {
        if (m_Used + n > m_Buffer.size()) {
            Flush();
            if (n > m_Buffer.size())
                m_Buffer.resize(n);
        }
        return m_Buffer.data() + m_Used;
    }
    void Commit(char* end) { m_Used = static_cast<size_t>(end - m_Buffer.data()); }

    void Flush()
    {
        if (m_Used != 0)
            std::fwrite(m_Buffer.data(), 1, m_Used, stdout);
        m_Used = 0;
    }

private:
    static constexpr size_t kSize = 64 * 1024;
    std::vector<char> m_Buffer;
    size_t m_Used = 0;
};

char* PutDecimal(char* p, uint64_t v)
{
    char digits[20];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0)
        *p++ = digits[--n];
    return p;
}

char* PutHex(char* p, uint32_t v)
{
    char digits[8];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[v & 0xF];
        v >>= 4;
    } while (v != 0);
    while (n > 0)
        *p++ = digits[--n];
    return p;
}

// A time field: empty when the record has none; local times are taken back to UTC with the listing's zone offset.
char* PutTime(char* p, const tagFileNode* r, uint16_t field, uint64_t value, int64_t zoneOffset,
             plat::Iso8601Writer& writer)
{
    if ((r->u16FieldMask & field) == 0 || value == 0 || (r->u8State & kStateRaw) != 0)
        return p;
    if ((r->u8State & kStateLocalTimes) != 0)
        value = plat::LocalFileTimeToFileTime(value, zoneOffset);
    return p + writer.Format(value, p);
}

}  // namespace

IFileSystem* FsListing::CreateReader(VolumeArg& volume, uint32_t u32Kind, std::string& error)
{
    m_pReader = m_Readers.CreateFileSystem(static_cast<int32_t>(u32Kind));
    if (m_pReader == nullptr) {
        error = "no reader of kind " + std::to_string(u32Kind) + " is available";
        return nullptr;
    }
    m_pReader->SetVolume(volume.Volume());
    return m_pReader;
}

bool FsListing::BuildTree(std::string& error)
{
    m_Tree.Clear();
    uint32_t code = m_pReader->BuildFileTree(&m_Tree);
    if (code != 0) {
        error = "building the file tree failed with code " + std::to_string(code);
        return false;
    }
    m_Tree.RemoveEmptyFolders(nullptr);
    return true;
}

bool FsListing::OpenOwn(VolumeArg& volume, std::string& error)
{
    int32_t fs = volume.Info().nFsType;
    if (fs != kFsFat12 && fs != kFsFat16 && fs != kFsFat32 && fs != kFsNtfs) {
        error = "the volume's boot sector shows no FAT or NTFS file system";
        return false;
    }
    if (CreateReader(volume, KFileSystemMgr::KindOfFsCode(fs), error) == nullptr)
        return false;
    uint32_t code = m_pReader->LoadFileSystem(-1);
    if (code != 0) {
        error = "reading the file system failed with code " + std::to_string(code);
        return false;
    }
    return BuildTree(error);
}

void FsListing::Print() const
{
    std::fflush(stdout);
    LineWriter out;
    // Local times are taken back to UTC by the zone's current offset (as the conversions do one at a time), read
    // once for the whole listing.
    const int64_t zoneOffset = plat::CurrentZoneOffsetSeconds();
    plat::Iso8601Writer times;
    constexpr size_t kFixedMax = 10 + 1 + 10 + 1 + 7 + 1 + 4 + 1 + 20 + 1 + 2 * (plat::kIso8601Max + 1) + 1;
    WalkTree(m_Tree, [&](const tagTreeNode* node, const std::string& path) {
        const tagFileNode* r = node->pRecord;
        if (r == nullptr)
            return;
        char* const start = out.Reserve(kFixedMax + path.size());
        char* p = PutDecimal(start, r->u32Id);
        *p++ = '\t';
        p = PutDecimal(p, r->u32ParentId);
        *p++ = '\t';
        const bool deleted = (r->u8State & kStateDeleted) != 0;
        std::memcpy(p, deleted ? "deleted\t" : "live\t", deleted ? 8 : 5);
        p += deleted ? 8 : 5;
        p = PutHex(p, r->u16Attributes);
        *p++ = '\t';
        p = PutDecimal(p, r->u64Size);
        *p++ = '\t';
        p = PutTime(p, r, kFieldCreated, r->u64Created, zoneOffset, times);
        *p++ = '\t';
        p = PutTime(p, r, kFieldModified, r->u64Modified, zoneOffset, times);
        *p++ = '\t';
        std::memcpy(p, path.data(), path.size());
        p += path.size();
        *p++ = '\n';
        out.Commit(p);
    });
}

const tagFileNode* FsListing::FindRecord(uint32_t u32Id) const
{
    const tagFileNode* file = nullptr;
    const tagFileNode* folder = nullptr;
    WalkTree(m_Tree, [&](const tagTreeNode* node, const std::string&) {
        const tagFileNode* r = node->pRecord;
        if (r == nullptr || r->u32Id != u32Id)
            return;
        if (IsFolderRecord(r)) {
            if (folder == nullptr)
                folder = r;
        } else if (file == nullptr) {
            file = r;
        }
    });
    return file != nullptr ? file : folder;
}

bool ParseRecordId(const std::string& text, uint32_t& id)
{
    uint64_t value = 0;
    if (!ParseU64(text, value) || value > UINT32_MAX)
        return false;
    id = static_cast<uint32_t>(value);
    return true;
}

bool OpenListedFile(const std::vector<std::string>& args, const char* command, const char* extraUsage,
                    size_t nExtra, VolumeArg& volume, FsListing& listing, const tagFileNode*& record,
                    size_t& nExtraAt, std::string& error)
{
    size_t pos = 0;
    uint32_t id = 0;
    if (!volume.Parse(args, pos, error))
        return false;
    if (args.size() != pos + 1 + nExtra || !ParseRecordId(args[pos], id)) {
        error = std::string("usage: ") + command + " " + kVolumeArgUsage + " ID" + extraUsage;
        return false;
    }
    if (!listing.OpenOwn(volume, error))
        return false;
    record = listing.FindRecord(id);
    if (record == nullptr) {
        error = "no listed file has id " + args[pos];
        return false;
    }
    nExtraAt = pos + 1;
    return true;
}

}  // namespace harness
