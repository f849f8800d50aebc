/*
 * Hands out runs of elements by advancing a used count through the newest block. Older blocks are
 * kept only to be freed, so pointers stay valid until FreeAll or destruction.
 */
#include "kernel/base/kmemorypool.h"

#include <new>

KMemoryPool::KMemoryPool(uint32_t u32ElementSize, uint32_t u32ElementsPerBlock)
    : m_u32ElementSize(u32ElementSize), m_u32ElementsPerBlock(u32ElementsPerBlock)
{
}

KMemoryPool::~KMemoryPool()
{
    FreeAll();
}

void* KMemoryPool::Alloc(int32_t count)
{
    if (count <= 0 || static_cast<uint32_t>(count) > m_u32ElementsPerBlock)
        return nullptr;
    // With 10 elements per block and 8 used, a request for 3 opens a new block and abandons the 2
    // left.
    if (GetFreeCount() < count && !NewBlock())
        return nullptr;
    uint8_t* p = m_Blocks.back() + static_cast<size_t>(m_u32Used) * m_u32ElementSize;
    m_u32Used += static_cast<uint32_t>(count);
    return p;
}

int32_t KMemoryPool::GetFreeCount() const
{
    if (m_Blocks.empty())
        return 0;
    return static_cast<int32_t>(m_u32ElementsPerBlock - m_u32Used);
}

bool KMemoryPool::NewBlock()
{
    // Multiplied in 64 bits so that two 32-bit factors cannot wrap.
    uint64_t bytes = static_cast<uint64_t>(m_u32ElementSize) * m_u32ElementsPerBlock;
    if (bytes == 0 || bytes > SIZE_MAX / 2)
        return false;
    auto* block = new (std::nothrow) uint8_t[bytes];
    if (block == nullptr)
        return false;
    try {
        m_Blocks.push_back(block);
    } catch (...) {
        delete[] block;
        return false;
    }
    // Reset only after success: a failed call leaves the current block usable.
    m_u32Used = 0;
    return true;
}

void KMemoryPool::FreeAll()
{
    for (uint8_t* block : m_Blocks)
        delete[] block;
    m_Blocks.clear();
    m_u32Used = 0;
}
