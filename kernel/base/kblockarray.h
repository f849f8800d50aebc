// An append-only array of fixed-size elements in blocks: elements never move, are found by number, and are freed
// all at once. Node tables and trees keep their records and nodes in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class KBlockArray {
public:
    // Blocks hold 2^u32BlockShift elements of u32ElementSize bytes each.
    KBlockArray(uint32_t u32ElementSize, uint32_t u32BlockShift);
    ~KBlockArray();
    KBlockArray(const KBlockArray&) = delete;
    KBlockArray& operator=(const KBlockArray&) = delete;

    // A new zeroed element at the end; null when memory runs out or the count would pass INT32_MAX.
    void* Append()
    {
        if ((m_u32Count & m_u32Mask) == 0 || m_u32Count >= static_cast<uint32_t>(INT32_MAX))
            return AppendToNewBlock();
        void* p = At(m_u32Count++);
        std::memset(p, 0, m_u32ElementSize);
        return p;
    }
    // The same, its bytes left as they are, for a caller that writes every one of them.
    void* AppendUnwritten()
    {
        if ((m_u32Count & m_u32Mask) == 0 || m_u32Count >= static_cast<uint32_t>(INT32_MAX))
            return AppendUnwrittenToNewBlock();
        return At(m_u32Count++);
    }
    // Element i; i must be below GetCount().
    void* At(uint32_t i) const
    {
        return m_Blocks[i >> m_u32Shift] + static_cast<size_t>(i & m_u32Mask) * m_u32ElementSize;
    }
    uint32_t GetCount() const { return m_u32Count; }
    uint32_t GetElementSize() const { return m_u32ElementSize; }
    // Frees every block; the count becomes 0.
    void FreeAll();
    // Bytes held in blocks.
    size_t GetAllocatedBytes() const { return m_Blocks.size() * m_BlockBytes; }

private:
    // Append and AppendUnwritten when the last block is full (or there is none).
    void* AppendToNewBlock();
    void* AppendUnwrittenToNewBlock();

    uint32_t m_u32ElementSize;
    uint32_t m_u32Shift;
    uint32_t m_u32Mask;
    size_t m_BlockBytes;
    uint32_t m_u32Count = 0;
    std::vector<uint8_t*> m_Blocks;
};
