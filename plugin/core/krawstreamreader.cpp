#include "plugin/core/krawstreamreader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "plugin/core/rawtrace.h"

namespace {

// Floor division and its non-negative remainder, so that a position before the file's first sector lands in the
// sector before it, at an offset inside that sector.
void SplitPosition(int64_t position, int64_t bytes, int64_t& sectors, int64_t& offset)
{
    sectors = position / bytes;
    offset = position % bytes;
    if (offset < 0) {
        offset += bytes;
        --sectors;
    }
}

}  // namespace

KRawStreamReader::KRawStreamReader(const tagRawScanBuffer* pScan, uint64_t u64FirstSector)
    : m_pScan(pScan), m_s64FirstSector(u64FirstSector)
{
}

bool KRawStreamReader::Read(void* pDestination, uint32_t n)
{
    auto* out = static_cast<uint8_t*>(pDestination);
    if (n == 0)
        return true;
    if (out == nullptr)
        return false;
    const int64_t bytes = m_pScan != nullptr ? m_pScan->nBytesPerSector : 0;
    uint32_t delivered = 0;
    // A window holds whole sectors; with no room for one (or no sector size at all) nothing past the buffer can
    // be read, and a position so large that the request would overflow is refused the same way.
    const int64_t windowSectors = bytes > 0 ? static_cast<int64_t>(kCacheSize) / bytes : 0;
    const bool fits = m_s64Position <= std::numeric_limits<int64_t>::max() - static_cast<int64_t>(n);
    bool refilled = false;
    while (bytes > 0 && fits && delivered < n) {
        const int64_t remaining = static_cast<int64_t>(n - delivered);
        int64_t sectorIndex = 0;
        int64_t offset = 0;
        SplitPosition(m_s64Position, bytes, sectorIndex, offset);
        int64_t endIndex = 0;
        int64_t endOffset = 0;
        SplitPosition(m_s64Position + remaining, bytes, endIndex, endOffset);
        const uint64_t sector = m_s64FirstSector + static_cast<uint64_t>(sectorIndex);
        const int64_t bufferCount = m_pScan->nSectorCount;
        const uint64_t intoBuffer = sector - m_pScan->u64FirstSector;
        const bool inBuffer = m_pScan->pData != nullptr && bufferCount > 0 &&
                              intoBuffer < static_cast<uint64_t>(bufferCount);
        int64_t copied = 0;
        if (inBuffer) {
            // The scan buffer holds the sector: copy what it holds of the request. (The buffer's bytes are the
            // volume's own, so reading them again through the window would only cost a read.)
            copied = (bufferCount - static_cast<int64_t>(intoBuffer)) * bytes - offset;
            if (copied > remaining)
                copied = remaining;
            std::memcpy(out + delivered, m_pScan->pData + static_cast<int64_t>(intoBuffer) * bytes + offset,
                        static_cast<size_t>(copied));
        } else if (m_u32CacheLength > 0 && m_s64CacheStart <= m_s64Position &&
                   static_cast<uint64_t>(m_s64Position) - static_cast<uint64_t>(m_s64CacheStart) <
                       m_u32CacheLength) {
            const int64_t inWindow = m_s64Position - m_s64CacheStart;
            copied = static_cast<int64_t>(m_u32CacheLength) - inWindow;
            if (copied > remaining)
                copied = remaining;
            // Only bytes of sectors that could not be read count as a read error.
            for (int64_t i = inWindow / bytes; i <= (inWindow + copied - 1) / bytes && !m_bReadError; ++i) {
                m_bReadError = ((m_u64FailedSectors >> (i < 64 ? i : 63)) & 1) != 0;
                if (m_bReadError)
                    m_s64ReadErrorAt = std::max(m_s64CacheStart + i * bytes, m_s64Position);
            }
            std::memcpy(out + delivered, m_Cache + inWindow, static_cast<size_t>(copied));
        } else {
            // A fresh window always holds the current position, so two refills in a row mean that the window
            // cannot hold a sector at all.
            if (refilled || windowSectors == 0)
                break;
            Refill(sector, m_s64Position - offset, windowSectors * bytes);
            refilled = true;
            continue;
        }
        refilled = false;
        delivered += static_cast<uint32_t>(copied);
        m_s64Position += copied;
    }
    if (delivered == n)
        return true;
    std::memset(out + delivered, 0, n - delivered);
    RawTrace("Read file failed(%u, %u)!\r\n", delivered, n);
    return false;
}

void KRawStreamReader::Refill(uint64_t u64Sector, int64_t s64Start, int64_t s64Bytes)
{
    m_s64CacheStart = s64Start;
    m_u32CacheLength = static_cast<uint32_t>(s64Bytes);
    m_u64FailedSectors = 0;
    const uint32_t bytesPerSector = static_cast<uint32_t>(m_pScan->nBytesPerSector);
    const uint32_t count = static_cast<uint32_t>(s64Bytes / bytesPerSector);
    IVolumeIO* volume = m_pScan->pVolume;
    if (volume != nullptr && volume->ReadSectors(u64Sector, m_Cache, count) == 0)
        return;
    // The window as a whole failed: a bad sector in it, or its end past the volume's last sector. Take its
    // sectors one by one, so that only the sectors that cannot be read are lost. Whatever the volume left in a
    // failed sector (or what an earlier window held) must not pass for file bytes. (Sectors below 512 bytes make
    // windows of more sectors than the mask holds: such a window is lost whole.)
    if (count > 64) {
        std::memset(m_Cache, 0, m_u32CacheLength);
        m_u64FailedSectors = ~uint64_t{0};
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* sector = m_Cache + static_cast<size_t>(i) * bytesPerSector;
        if (volume == nullptr || volume->ReadSectors(u64Sector + i, sector, 1) != 0) {
            std::memset(sector, 0, bytesPerSector);
            m_u64FailedSectors |= uint64_t{1} << i;
        }
    }
}

uint8_t KRawStreamReader::ReadByte()
{
    uint8_t value = 0;
    return Read(&value, 1) ? value : 0;
}

bool KRawStreamReader::Seek(uint64_t u64Offset)
{
    m_s64Position = static_cast<int64_t>(u64Offset);
    return true;
}

bool KRawStreamReader::Skip(int64_t s64Delta)
{
    m_s64Position = static_cast<int64_t>(static_cast<uint64_t>(m_s64Position) + static_cast<uint64_t>(s64Delta));
    return true;
}
