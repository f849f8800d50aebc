// Saved node tables from untrusted bytes: load, build the tree, check every node, walk it, save it again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/kbuildfiletree.h"
#include "kernel/kfilenode.h"
#include "kernel/knodetree.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte picks the reader kind, the rest is the stream.
    if (size < 1)
        return 0;
    KNtfsFileNode ntfs;
    KFatFileNode fat;
    KRawFileNode raw;
    KFileNode* tables[] = {&ntfs, &fat, &raw};
    KFileNode& table = *tables[data[0] % 3];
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
