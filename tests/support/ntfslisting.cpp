/*
 * Loads a volume from an image file, indexes its nodes by id and climbs the parent ids to give
 * each node a path. The paths map points at nodes obtained from the reader's table, so it is to be
 * used only while fs lives. ReadStream drains a stream into a string.
 */
#include "ntfslisting.h"

#include <unordered_map>

namespace testsupport {

NtfsListing::NtfsListing(const std::string& image)
    : volume(FakeVolumeIO::FromFile(image)), fs(std::make_unique<KNtfsFileSystem>())
{
    // An unreadable image leaves result at its initial 87 and paths empty.
    if (!volume)
        return;
    fs->SetVolume(volume.get());
    result = fs->LoadFileSystem(-1);
    KNtfsFileNode& table = fs->GetNodeTable();
    std::unordered_map<uint32_t, const tagNtfsFileNode*> byId;
    for (int32_t i = 2; i < table.GetCount(); ++i)
        byId[table.GetNode(static_cast<uint32_t>(i))->u32Id] = table.GetNode(static_cast<uint32_t>(i));
    for (const auto& [id, node] : byId) {
        std::string path = node->pName;
        const tagNtfsFileNode* at = node;
        // Parent id 0 ends the climb; the limit of 64 steps stops parents that form a loop.
        for (int depth = 0; at->u32ParentId != 0 && depth < 64; ++depth) {
            auto parent = byId.find(at->u32ParentId);
            if (parent == byId.end() || parent->second == at) {
                path = "?" + std::to_string(at->u32ParentId) + "/" + path;
                break;
            }
            at = parent->second;
            path = std::string(at->pName) + "/" + path;
        }
        // Nodes with the same path share one entry, and the last one visited in the map's
        // unspecified order stays.
        paths[path] = node;
    }
}

const tagNtfsFileNode* NtfsListing::Find(const std::string& path) const
{
    auto it = paths.find(path);
    return it != paths.end() ? it->second : nullptr;
}

// Takes ownership of the stream, so the caller must not use it afterwards; a short read shortens
// the string.
std::string ReadStream(IOutStream* stream)
{
    if (stream == nullptr)
        return "<null>";
    uint64_t size = 0;
    stream->GetSize(&size);
    std::string bytes(size, '\0');
    uint64_t done = 0;
    stream->Read(bytes.data(), size, &done);
    bytes.resize(done);
    delete stream;
    return bytes;
}

}  // namespace testsupport
