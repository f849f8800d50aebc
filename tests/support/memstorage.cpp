/*
 * Holds saved state in one byte vector: Write appends at the end while Read advances its own
 * position from the front, so data comes back in the order written. Both return true even when cut
 * short, so only u32Done tells.
 */
#include "memstorage.h"

#include <algorithm>
#include <cstring>

namespace testsupport {

bool MemoryStorage::Read(void* pDest, int32_t nLength, uint32_t& u32Done)
{
    size_t n = std::min(static_cast<size_t>(std::max(nLength, 0)), m_Bytes.size() - m_ReadPosition);
    if (n > 0)
        std::memcpy(pDest, m_Bytes.data() + m_ReadPosition, n);
    m_ReadPosition += n;
    u32Done = static_cast<uint32_t>(n);
    return true;
}

bool MemoryStorage::Write(const void* pSource, int32_t nLength, uint32_t& u32Done)
{
    // With writeLimit 10 and 8 bytes held, a write of 5 stores 2 and reports 2.
    size_t room = writeLimit > m_Bytes.size() ? writeLimit - m_Bytes.size() : 0;
    size_t n = std::min(static_cast<size_t>(std::max(nLength, 0)), room);
    const auto* p = static_cast<const uint8_t*>(pSource);
    m_Bytes.insert(m_Bytes.end(), p, p + n);
    u32Done = static_cast<uint32_t>(n);
    return true;
}

}  // namespace testsupport
