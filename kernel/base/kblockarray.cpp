/*
 * Holds the slow path of appending, entered at a block boundary or at the count limit, and the
 * release of all blocks. Growth reallocates only the list of block pointers, so element addresses
 * stay valid until FreeAll.
 */
#include "kernel/base/kblockarray.h"

#include <climits>
#include <cstring>
#include <new>

KBlockArray::KBlockArray(uint32_t u32ElementSize, uint32_t u32BlockShift)
    : m_u32ElementSize(u32ElementSize),
      m_u32Shift(u32BlockShift),
      m_u32Mask((1u << u32BlockShift) - 1),
      m_BlockBytes(static_cast<size_t>(u32ElementSize) << u32BlockShift)
{
}

KBlockArray::~KBlockArray()
{
    FreeAll();
}

void* KBlockArray::AppendToNewBlock()
{
    void* p = AppendUnwrittenToNewBlock();
    if (p != nullptr)
        std::memset(p, 0, m_u32ElementSize);
    return p;
}

void* KBlockArray::AppendUnwrittenToNewBlock()
{
    if (m_u32Count >= static_cast<uint32_t>(INT32_MAX))
        return nullptr;
    // With a shift of 3, count 8 needs block 1, so a block is added only while the list holds one.
    if ((m_u32Count & m_u32Mask) == 0 && (m_u32Count >> m_u32Shift) == m_Blocks.size()) {
        auto* block = new (std::nothrow) uint8_t[m_BlockBytes];
        if (block == nullptr)
            return nullptr;
        try {
            m_Blocks.push_back(block);
        } catch (...) {
            // The list does not own the block yet, so it would leak.
            delete[] block;
            return nullptr;
        }
    }
    void* p = At(m_u32Count);
    ++m_u32Count;
    return p;
}

void KBlockArray::FreeAll()
{
    for (uint8_t* block : m_Blocks)
        delete[] block;
    m_Blocks.clear();
    m_u32Count = 0;
}
