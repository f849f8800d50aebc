#include "plugin/core/kendmarkersearch.h"

#include <cstring>

namespace rawbytes {

int64_t FindMarker(const uint8_t* p, int64_t nLast, const uint8_t* pMarker, int32_t nMarker)
{
    if (p == nullptr || nLast < 0 || nMarker <= 0)
        return -1;
    const uint8_t first = pMarker[0];
    const uint8_t* at = p;
    const uint8_t* const last = p + nLast;
    while (at <= last) {
        const void* hit = std::memchr(at, first, static_cast<size_t>(last - at) + 1);
        if (hit == nullptr)
            return -1;
        at = static_cast<const uint8_t*>(hit);
        if (std::memcmp(at, pMarker, static_cast<size_t>(nMarker)) == 0)
            return at - p;
        ++at;
    }
    return -1;
}

}  // namespace rawbytes

KEndMarkerSearch::KEndMarkerSearch(const uint8_t* pMarker, int32_t nMarker, int32_t nTrailer)
    : m_pMarker(pMarker), m_nMarker(nMarker), m_nTrailer(nTrailer)
{
}

bool KEndMarkerSearch::Find(const tagRawSector& sector, uint64_t u64StartSector, int32_t& nEnd)
{
    const int32_t bytes = sector.nBytes;
    const int32_t span = m_nMarker + m_nTrailer;  // bytes from the marker's start to the file's end
    const bool carried = m_nTail > 0 && sector.u64Sector != u64StartSector && m_u64TailSector + 1 == sector.u64Sector;
    m_nTail = carried ? m_nTail : 0;

    // A marker that begins in the carried bytes: it ends the file in this sector, as its trailing bytes did not
    // fit in the sector before (else it had been found there).
    if (m_nTail > 0) {
        uint8_t window[3 * kMaxMarker];
        const int32_t head = bytes < m_nMarker - 1 ? bytes : m_nMarker - 1;
        std::memcpy(window, m_Tail, static_cast<size_t>(m_nTail));
        std::memcpy(window + m_nTail, sector.pData, static_cast<size_t>(head));
        const int64_t k = rawbytes::FindMarker(window, m_nTail + head - m_nMarker, m_pMarker, m_nMarker);
        if (k >= 0 && k < m_nTail) {
            const int64_t end = k - m_nTail + span;
            if (end >= 1 && end <= bytes) {
                nEnd = static_cast<int32_t>(end);
                m_nTail = 0;
                return true;
            }
        }
    }

    // A marker whose trailing bytes end inside this sector.
    const int64_t k = rawbytes::FindMarker(sector.pData, static_cast<int64_t>(bytes) - span, m_pMarker, m_nMarker);
    if (k >= 0) {
        nEnd = static_cast<int32_t>(k + span);
        m_nTail = 0;
        return true;
    }

    // Carry the bytes in which a marker may begin whose trailing bytes end in the next sector.
    const int32_t keep = span - 1 < bytes ? span - 1 : bytes;
    std::memcpy(m_Tail, sector.pData + (bytes - keep), static_cast<size_t>(keep));
    m_nTail = keep;
    m_u64TailSector = sector.u64Sector;
    return false;
}
