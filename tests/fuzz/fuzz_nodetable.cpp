// Saved node tables from untrusted bytes: load, build the tree, check every node, walk it, save it again. Also the
// signature-scan reader's whole saved state, whose loaded records are then streamed from a small volume.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/device/ideviceio.h"
#include "kernel/fs/kbuildfiletree.h"
#include "kernel/fs/kfilenode.h"
#include "kernel/fs/knodetree.h"
#include "kernel/fs/raw/krawfilesystem.h"
#include "kernel/base/kstoragemanager.h"
#include "tests/fuzz/fuzzbytes.h"

namespace {

using fuzzbytes::Bytes;

// 64 sectors of zeros.
class SmallVolume : public IVolumeIO {
public:
    static constexpr uint64_t kSectors = 64;
    uint32_t ReadSectors(uint64_t first, void* p, uint32_t n) override
    {
        if (first >= kSectors || n > kSectors - first)
            return 1100;
        std::memset(p, 0, n * 512u);
        return 0;
    }
    uint32_t GetDeviceType(uint32_t& t) override { return t = kDeviceTypeHardDisk, 0; }
    uint32_t GetVolumeKind(uint32_t& k) override { return k = 1, 0; }
    uint32_t GetGeometry(tagDeviceGeometry& g) override
    {
        g = tagDeviceGeometry{};
        g.u32BytesPerSector = 512;
        g.u64TotalSectors = kSectors;
        g.u64TotalSectors512 = kSectors;
        return 0;
    }
    uint32_t GetDeviceName(std::string& s) override { return s = "small", 0; }
    bool IsRemovable() override { return false; }
    uint32_t GetVolumeIndex() override { return 0; }
    uint32_t GetDriveLetter(std::string& s) override { return s.clear(), 0; }
    bool Open(const tagVolumeInfo&, uint32_t) override { return true; }
};

// The signature-scan reader's saved state; every record it holds is streamed, and never past the volume.
void LoadRawReaderState(const uint8_t* data, size_t size)
{
    KRawFileSystem reader;
    Bytes input(data, size);
    reader.Load(&input);
    SmallVolume volume;
    reader.SetVolume(&volume);
    tagFsInfo info;
    uint32_t count = 0;
    reader.GetFsInfoCount(&count);
    reader.GetFsInfo(0, &info);
    KNodeTree tree;
    reader.BuildFileTree(&tree);
    KRawFileNode& table = reader.GetNodeTable();
    std::vector<uint8_t> buffer(8192);
    for (int32_t i = 0; i < table.GetCount() && i < 64; ++i) {
        IOutStream* stream = reader.OpenStream(table.GetNode(static_cast<uint32_t>(i)));
        if (stream == nullptr)
            continue;
        uint64_t streamSize = 0;
        stream->GetSize(&streamSize);
        if (streamSize > SmallVolume::kSectors * 512)
            __builtin_trap();
        stream->Read(buffer.data(), buffer.size(), nullptr);
        delete stream;
    }
    Bytes output(nullptr, 0);
    reader.Save(&output);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte picks the reader kind (3: the signature-scan reader's whole state), the rest is the stream.
    if (size < 1)
        return 0;
    if (data[0] % 4 == 3) {
        LoadRawReaderState(data + 1, size - 1);
        return 0;
    }
    KNtfsFileNode ntfs;
    KFatFileNode fat;
    KRawFileNode raw;
    KFileNode* tables[] = {&ntfs, &fat, &raw};
    KFileNode& table = *tables[data[0] % 4];
    Bytes input(data + 1, size - 1);
    table.Load(&input);
    KNodeTree tree;
    KBuildFileTree<tagFileNode, KFileNode>().Build(table, &tree, nullptr);
    uint64_t bytes = 0;
    uint32_t files = 0;
    tree.CountFiles(bytes, files);
    tree.SetCheck(tree.GetRoot(), true);
    tree.SetCheck(tree.GetFirstChild(tree.GetRoot()), false);
    KNodeTree copy;
    copy.CopyFrom(tree, nullptr);
    Bytes output(nullptr, 0);
    table.Save(&output);
    return 0;
}
