#include "fslisting.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "harness.h"
#include "platform/timeconv.h"

namespace harness {

std::string EscapeText(const char* name)
{
    std::string out;
    for (const char* p = name != nullptr ? name : ""; *p != '\0'; ++p) {
        switch (*p) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\\': out += "\\\\"; break;
        default: out += *p; break;
        }
    }
    return out;
}

namespace {

std::string TimeText(const tagFileNode* r, uint16_t field, uint64_t value)
{
    if ((r->u16FieldMask & field) == 0 || value == 0 || (r->u8State & kStateRaw) != 0)
        return {};
    if ((r->u8State & kStateLocalTimes) != 0)
        value = plat::LocalFileTimeToFileTime(value);
    return plat::FileTimeToIso8601(value);
}

// Depth first, in child order, without recursion; calls visit(node, path) for every node below the root.
template <class Visit>
void WalkTree(const KNodeTree& tree, Visit visit)
{
    const tagTreeNode* root = tree.GetRoot();
    if (root == nullptr)
        return;
    struct Frame {
        const tagTreeNode* node;
        size_t pathLength;   // of the parent's path
    };
    std::vector<Frame> pending;
    // Children go on the stack last first, so that they come off it in list order.
    auto pushChildren = [&](const tagTreeNode* parent, size_t pathLength) {
        size_t mark = pending.size();
        for (const tagTreeNode* child = tree.GetFirstChild(parent); child != nullptr;
             child = tree.GetNextSibling(child))
            pending.push_back({child, pathLength});
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(mark), pending.end());
    };
    std::string path;
    pushChildren(root, 0);
    while (!pending.empty()) {
        Frame frame = pending.back();
        pending.pop_back();
        path.resize(frame.pathLength);
        if (!path.empty())
            path += '/';
        path += EscapeText(frame.node->pRecord != nullptr ? frame.node->pRecord->pName : "");
        visit(frame.node, path);
        pushChildren(frame.node, path.size());
    }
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
    WalkTree(m_Tree, [](const tagTreeNode* node, const std::string& path) {
        const tagFileNode* r = node->pRecord;
        if (r == nullptr)
            return;
        std::printf("%u\t%u\t%s\t%x\t%llu\t%s\t%s\t%s\n", r->u32Id, r->u32ParentId,
                    (r->u8State & kStateDeleted) != 0 ? "deleted" : "live", r->u16Attributes,
                    static_cast<unsigned long long>(r->u64Size), TimeText(r, kFieldCreated, r->u64Created).c_str(),
                    TimeText(r, kFieldModified, r->u64Modified).c_str(), path.c_str());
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
