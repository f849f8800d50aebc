// A block allocator of fixed-size elements that frees only all at once: node tables, names and tree nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class KMemoryPool {
public:
    KMemoryPool(uint32_t u32ElementSize, uint32_t u32ElementsPerBlock);
    virtual ~KMemoryPool();
    KMemoryPool(const KMemoryPool&) = delete;
    KMemoryPool& operator=(const KMemoryPool&) = delete;

    // count contiguous elements; a new block starts when the current one has fewer left (its rest is never used).
    // Null when memory runs out, and for a count of 0 or less or larger than one block.
    void* Alloc(int32_t count);
    int32_t GetFreeCount() const;
    bool NewBlock();
    void FreeAll();

    uint32_t GetElementSize() const { return m_u32ElementSize; }
    uint32_t GetElementsPerBlock() const { return m_u32ElementsPerBlock; }
    size_t GetBlockCount() const { return m_Blocks.size(); }

private:
    uint32_t m_u32ElementSize;
    uint32_t m_u32ElementsPerBlock;
    uint32_t m_u32Used = 0;
    std::vector<uint8_t*> m_Blocks;
};
