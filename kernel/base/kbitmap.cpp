#include "kernel/base/kbitmap.h"

#include <cstring>
#include <new>

KBitmap::~KBitmap()
{
    Free();
}

bool KBitmap::Create(uint64_t count)
{
    if (static_cast<int64_t>(count) <= 0)
        return false;
    Free();
    // The byte count is a 32-bit field: a bitmap of more than 2^35 bits cannot be described, so it is refused
    // like a failed allocation rather than wrapped.
    uint64_t bytes = (count + 7) / 8;
    if (bytes > UINT32_MAX)
        return false;
    m_pBits = new (std::nothrow) uint8_t[bytes];
    if (m_pBits == nullptr)
        return false;
    std::memset(m_pBits, 0, bytes);
    m_u32ByteLength = static_cast<uint32_t>(bytes);
    m_s64LastIndex = static_cast<int64_t>(count) - 1;
    return true;
}

bool KBitmap::SetBit(uint64_t index, bool value)
{
    if (!InRange(index))
        return false;
    uint8_t mask = static_cast<uint8_t>(1u << (index % 8));
    if (value)
        m_pBits[index / 8] |= mask;
    else
        m_pBits[index / 8] &= static_cast<uint8_t>(~mask);
    return true;
}

uint32_t KBitmap::GetBit(uint64_t index) const
{
    if (!InRange(index))
        return 0;
    return m_pBits[index / 8] & (1u << (index % 8));
}

bool KBitmap::Free()
{
    delete[] m_pBits;
    m_pBits = nullptr;
    m_u32ByteLength = 0;
    m_s64LastIndex = 0;
    return true;
}
