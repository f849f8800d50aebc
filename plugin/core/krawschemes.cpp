#include "plugin/core/krawschemes.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "plugin/core/krawstreamreader.h"
#include "plugin/core/rawbytes.h"

void KLengthFieldFileType::ScanThisFileType(const tagRawScanBuffer* pBuffer, IRawFileArray* pHits)
{
    ForEachCandidate(pBuffer, [] { return false; }, [&](const tagRawSector& sector) {
        uint32_t length = 0;
        if (!CanHoldHeader(sector) || !IsHeader(sector, length))
            return;
        StartFile(sector.u64Sector, false);
        const int64_t size = SizeFromLength(length);
        if (size >= m_s64Threshold)
            Report(pHits, size, true);
    });
}

void KEndMarkerFileType::ScanThisFileType(const tagRawScanBuffer* pBuffer, IRawFileArray* pHits)
{
    // Sizes come from sector numbers, not from the sectors seen: when the pass skips an unreadable chunk, the file
    // still spans it.
    // While no file is open only the sectors that pass the quick test are looked at; while one is, the sectors
    // that the type knows to hold no end are passed over too, unless they may begin a file.
    ForEachCandidate(pBuffer, [this] { return m_bInFile; }, [&](const tagRawSector& sector) -> int32_t {
        if (CanHoldHeader(sector) && PassesQuickTest(sector.pData, sector.nBytes) && IsHeader(sector)) {
            // The open file, if any, ends where the new one begins.
            if (m_bInFile) {
                m_s64Size = FileBytesBefore(sector, m_s64StartSector);
                if (m_s64Size >= m_s64Threshold)
                    Report(pHits, std::min(m_s64Size, m_s64GuessBound), false);   // its end was never found
            }
            StartFile(sector.u64Sector, true);
            const int64_t known = SizeFromHeader(sector);
            if (known != 0) {
                if (known >= m_s64Threshold)
                    Report(pHits, known, true);
                m_bInFile = false;
                return 0;
            }
        }
        if (!m_bInFile)
            return 0;
        OnOpenSector(sector);
        int32_t end = 0;
        // The end may lie a little past this sector when the marker's fixed trailer runs into the next one.
        if (FindEnd(sector, end) && end >= 0) {
            m_s64Size = FileBytesBefore(sector, m_s64StartSector) + end;
            if (m_s64Size >= m_s64Threshold)
                Report(pHits, m_s64Size, true);
            m_bInFile = false;
            return 0;
        }
        m_s64Size = FileBytesBefore(sector, m_s64StartSector) + sector.nBytes;
        return SectorsWithoutEnd(sector);
    });
}

void KWalkFileType::ScanThisFileType(const tagRawScanBuffer* pBuffer, IRawFileArray* pHits)
{
    ForEachCandidate(pBuffer, [] { return false; }, [&](const tagRawSector& sector) {
        if (!CanHoldHeader(sector) || !IsHeader(sector))
            return;
        StartFile(sector.u64Sector, false);
        // The reader holds a 32 KiB window: when it cannot be had, this candidate is passed over.
        std::unique_ptr<KRawStreamReader> reader(new (std::nothrow) KRawStreamReader(pBuffer, sector.u64Sector));
        if (!reader)
            return;
        int64_t size = 0;
        m_bWalkEndFound = true;
        if (Walk(*reader, sector, size))
            ReportWalk(pHits, size);
    });
}

void KWalkFileType::ReportWalk(IRawFileArray* pHits, int64_t s64Size)
{
    if (s64Size >= m_s64Threshold)
        Report(pHits, s64Size, m_bWalkEndFound);
}

KStartOnlyFileType::KStartOnlyFileType(const tagRawTypeFacts& facts, int32_t nMinBytesPerSector,
                                       uint64_t u64MinSize, uint64_t u64MaxSize)
    : KRawTypeBase(facts), m_nMinBytesPerSector(nMinBytesPerSector), m_Limits{u64MinSize, u64MaxSize}
{
}

void KStartOnlyFileType::ScanThisFileType(const tagRawScanBuffer* pBuffer, IRawFileArray* pHits)
{
    if (pHits == nullptr)
        return;
    ForEachCandidate(pBuffer, [] { return false; }, [&](const tagRawSector& sector) {
        if (sector.nBytes < m_nMinBytesPerSector || !IsHeader(sector))
            return;
        AddHit(pHits, tagRawFileHit{sector.u64Sector, 0}, false);
    });
}

uint32_t KStartOnlyFileType::QueryInfo(int32_t nId, void* pOut, int32_t nSize)
{
    if (nId != 0 || pOut == nullptr || nSize != static_cast<int32_t>(sizeof(tagRawSizeLimits)))
        return 1627;
    std::memcpy(pOut, &m_Limits, sizeof m_Limits);
    return 0;
}
