/*
 * Loads a volume's file system through a reader, links its nodes into a tree, and prints that tree
 * or looks up records in it. OpenOwn runs the whole chain: CreateReader, LoadFileSystem, then
 * BuildTree. Scans call CreateReader themselves and may pick another reader with SetReader.
 * BuildTree works on whatever m_pReader holds, so a reader has to be set and loaded first.
 */
#include "fslisting.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "harness.h"
#include "listingprint.h"
#include "platform/timeconv.h"

namespace harness {

std::string EscapeText(const char* text)
{
    std::string out;
    AppendEscaped(out, text);
    return out;
}

IFileSystem* FsListing::CreateReader(VolumeArg& volume, uint32_t u32Kind, std::string& error)
{
    // Replaces the current reader even when creation fails, which leaves m_pReader null.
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
    // The tree is reused, so the nodes of an earlier build have to go first.
    m_Tree.Clear();
    uint32_t code = m_pReader->BuildFileTree(&m_Tree);
    if (code != 0) {
        error = "building the file tree failed with code " + std::to_string(code);
        return false;
    }
    // Whatever is removed here is missing from both Print and FindRecord.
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
    // The file-system code and the reader kind are different numberings, hence the mapping; error
    // is already filled on failure.
    if (CreateReader(volume, KFileSystemMgr::KindOfFsCode(fs), error) == nullptr)
        return false;
    uint32_t code = m_pReader->LoadFileSystem(-1);
    if (code != 0) {
        error = "reading the file system failed with code " + std::to_string(code);
        return false;
    }
    return BuildTree(error);
}

bool FsListing::Print() const
{
    // Local times are taken back to UTC by the zone's current offset (as the conversions do one at a time), read
    // once for the whole listing.
    if (std::fflush(stdout) != 0)
        return false;
    // WriteListing writes to the descriptor directly, past stdio's buffer; without the flush
    // above, text printed earlier could come out after the listing.
    return WriteListing(m_Tree, STDOUT_FILENO, plat::CurrentZoneOffsetSeconds());
}

const tagFileNode* FsListing::FindRecord(uint32_t u32Id) const
{
    const tagFileNode* file = nullptr;
    const tagFileNode* folder = nullptr;
    WalkPos pos;
    // Caps the walk at the tree's node count, so it ends even if the links form a loop.
    uint64_t budget = m_Tree.GetNodeCount();
    for (bool more = FirstInWalk(m_Tree, pos); more && budget-- > 0; more = NextInWalk(m_Tree, pos)) {
        const tagFileNode* r = pos.node->pRecord;
        if (r == nullptr || r->u32Id != u32Id)
            continue;
        if (IsFolderRecord(r)) {
            if (folder == nullptr)
                folder = r;
        } else if (file == nullptr) {
            file = r;
        }
    }
    // If a folder with id 7 is listed before a file with id 7, the file is still returned.
    return file != nullptr ? file : folder;
}

bool ParseRecordId(const std::string& text, uint32_t& id)
{
    uint64_t value = 0;
    // The range is checked before narrowing: 4294967296 is refused instead of becoming id 0.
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
    // The count is tested first, so args[pos] exists when it is parsed. With a volume taking two
    // arguments and nExtra 1, four are needed: the id at 2 and the extra at 3.
    if (args.size() != pos + 1 + nExtra || !ParseRecordId(args[pos], id)) {
        error = std::string("usage: ") + command + " " + kVolumeArgUsage + " ID" + extraUsage;
        return false;
    }
    if (!listing.OpenOwn(volume, error))
        return false;
    // The record is reached through listing, which has to outlive its use.
    record = listing.FindRecord(id);
    if (record == nullptr) {
        error = "no listed file has id " + args[pos];
        return false;
    }
    nExtraAt = pos + 1;
    return true;
}

}  // namespace harness
