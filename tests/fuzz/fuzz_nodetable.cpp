// Saved node tables from untrusted bytes: load, build the tree, check every node, walk it, save it again. Also the
// signature-scan reader's whole saved state, whose loaded records are then streamed from a small volume.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/ideviceio.h"
#include "kernel/kbuildfiletree.h"
#include "kernel/kfilenode.h"
#include "kernel/knodetree.h"
#include "kernel/krawfilesystem.h"
#include "kernel/kstoragemanager.h"

namespace {

class Bytes : public IStorageManager {
public:
    Bytes(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    bool Read(void* pDest, int32_t nLength, uint32_t& u32Done) override
    {
        size_t n = nLength < 0 ? 0 : static_cast<size_t>(nLength);
        n = n < m_Size - m_Pos ? n : m_Size - m_Pos;
        if (n > 0)
            std::memcpy(pDest, m_Data + m_Pos, n);
        m_Pos += n;
        u32Done = static_cast<uint32_t>(n);
        return true;
    }
    bool Write(const void* pSource, int32_t nLength, uint32_t& u32Done) override
    {
        const auto* p = static_cast<const uint8_t*>(pSource);
        m_Out.insert(m_Out.end(), p, p + (nLength < 0 ? 0 : nLength));
        u32Done = static_cast<uint32_t>(nLength < 0 ? 0 : nLength);
        return true;
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Pos = 0;
    std::vector<uint8_t> m_Out;
};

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
