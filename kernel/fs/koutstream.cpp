/*
 * Serves byte reads from a file whose content lies in a list of sector runs on a volume. Read
 * turns the current position into a run, sector and byte through LocatePosition, then takes one
 * chunk per run: zeros for a sparse run, device sectors through ReadRunBytes for the others. The
 * position, the runs and the sector size together decide where a byte lies, so the runs and sector
 * size have to be set before reading. The stream keeps state between calls (position, located run,
 * work buffer), so one instance can't serve two threads at once.
 */
#include "kernel/fs/koutstream.h"

#include <algorithm>
#include <cstring>

#include "kernel/device/ideviceio.h"

namespace {
// Bytes that start or end inside a sector go through a work buffer of at most this many sectors per device read.
constexpr uint64_t kMaxWorkSectors = 2048;
}

KOutStream::KOutStream(const tagFileNode* pRecord, IVolumeIO* pVolume) : m_pVolume(pVolume)
{
    if (pRecord != nullptr) {
        if (pRecord->pName != nullptr)
            SetName(pRecord->pName);
        m_u64Size = pRecord->u64Size;
    }
    // The volume is borrowed and has to outlive the stream. Without a volume or a usable geometry
    // the sector size stays 512.
    tagDeviceGeometry geometry;
    if (pVolume != nullptr && pVolume->GetGeometry(geometry) == 0 && geometry.u32BytesPerSector != 0)
        m_u32BytesPerSector = geometry.u32BytesPerSector;
}

uint32_t KOutStream::SetRuns(const StreamVector& runs)
{
    m_Runs = runs;
    m_CachedRun = 0;
    m_u64CachedRunStart = 0;
    return 1;
}

void KOutStream::SetBytesPerSector(uint32_t u32BytesPerSector)
{
    if (u32BytesPerSector != 0) {
        // Byte offsets of runs depend on the sector size, so a remembered run start would be wrong
        // after a change.
        m_u32BytesPerSector = u32BytesPerSector;
        m_CachedRun = 0;
        m_u64CachedRunStart = 0;
    }
}

int64_t KOutStream::LocatePosition(uint64_t& u64SectorInRun, uint32_t& u32ByteInSector, uint64_t& u64BytesToRunEnd)
{
    size_t run = 0;
    uint64_t start = 0;
    // The remembered run helps only when moving forward; a position before its start makes the
    // search begin at run 0 again.
    if (m_CachedRun < m_Runs.size() && m_u64Position >= m_u64CachedRunStart) {
        run = m_CachedRun;
        start = m_u64CachedRunStart;
    }
    for (; run < m_Runs.size(); ++run) {
        uint64_t bytes = static_cast<uint64_t>(m_Runs[run].u32SectorCount) * m_u32BytesPerSector;
        // With 512-byte sectors and runs of 4 and 8 sectors, position 2600 passes run 0 (2048
        // bytes) and gives run 1, sector 1, byte 40, with 3544 bytes to the run's end.
        if (m_u64Position < start + bytes) {
            uint64_t offset = m_u64Position - start;
            u64SectorInRun = offset / m_u32BytesPerSector;
            u32ByteInSector = static_cast<uint32_t>(offset % m_u32BytesPerSector);
            u64BytesToRunEnd = bytes - offset;
            m_CachedRun = run;
            m_u64CachedRunStart = start;
            return static_cast<int64_t>(run);
        }
        start += bytes;
    }
    return -1;
}

bool KOutStream::ReadRunBytes(uint64_t u64FirstSector, uint32_t u32ByteInSector, uint8_t* pOut, uint64_t u64Length)
{
    const uint32_t bps = m_u32BytesPerSector;
    // Whole sectors go straight into the caller's buffer, without the copy through the work
    // buffer.
    if (u32ByteInSector == 0 && u64Length % bps == 0)
        return m_pVolume->ReadSectors(u64FirstSector, pOut, static_cast<uint32_t>(u64Length / bps)) == 0;
    // Only the sectors that hold wanted bytes are read: from the one holding the first byte to the one holding the
    // last, never one more.
    uint64_t offset = u32ByteInSector;
    while (u64Length > 0) {
        uint64_t sector = offset / bps;
        uint32_t inSector = static_cast<uint32_t>(offset % bps);
        // Rounds up to the sectors touched: 24 bytes from byte 500 of a 512-byte sector need (500
        // + 24 + 511) / 512 = 2. After a capped piece the offset is on a sector boundary.
        uint64_t sectors = std::min(kMaxWorkSectors, (inSector + u64Length + bps - 1) / bps);
        uint64_t piece = std::min(u64Length, sectors * bps - inSector);
        uint64_t bytes = sectors * bps;
        if (m_Work.GetLength() < bytes && m_Work.Alloc(static_cast<uint32_t>(bytes)) == nullptr)
            return false;
        if (m_pVolume->ReadSectors(u64FirstSector + sector, m_Work.GetBuffer(), static_cast<uint32_t>(sectors)) != 0)
            return false;
        std::memcpy(pOut, m_Work.GetBuffer() + inSector, piece);
        pOut += piece;
        offset += piece;
        u64Length -= piece;
    }
    return true;
}

uint32_t KOutStream::Read(void* pBuffer, uint64_t u64Wanted, uint64_t* pDone)
{
    if (pDone != nullptr)
        *pDone = 0;
    if (m_pVolume == nullptr || pBuffer == nullptr)
        return kStreamError;
    if (m_u64Position >= m_u64Size || u64Wanted == 0)
        return kStreamOk;
    auto* out = static_cast<uint8_t*>(pBuffer);
    uint64_t total = 0;
    uint64_t sectorInRun = 0;
    uint32_t byteInSector = 0;
    uint64_t toRunEnd = 0;
    int64_t run = LocatePosition(sectorInRun, byteInSector, toRunEnd);
    if (run < 0)
        return kStreamError;
    for (;;) {
        // A chunk ends at the run's end, the wanted length or the file's size, whichever comes
        // first, so slack in the last sector isn't delivered.
        uint64_t chunk = std::min({toRunEnd, u64Wanted - total, m_u64Size - m_u64Position});
        const tagStreamBlock& block = m_Runs[static_cast<size_t>(run)];
        if (block.IsSparse()) {
            std::memset(out + total, 0, chunk);
        } else if (!ReadRunBytes(block.u64FirstSector + sectorInRun, byteInSector, out + total, chunk)) {
            // The failed chunk isn't counted and the position stays at its start, even if part of
            // it was already copied.
            if (pDone != nullptr)
                *pDone = total;
            return kStreamError;
        }
        m_u64Position += chunk;
        total += chunk;
        if (total == u64Wanted || m_u64Position == m_u64Size)
            break;
        run = LocatePosition(sectorInRun, byteInSector, toRunEnd);
        if (run < 0) {
            if (pDone != nullptr)
                *pDone = total;
            return kStreamShort;
        }
    }
    if (pDone != nullptr)
        *pDone = total;
    return kStreamOk;
}
