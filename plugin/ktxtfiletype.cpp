/*
 * Follows runs of text bytes from sector to sector. A run opens only at a sector start, and its
 * state lives in the object, so it can continue into the next buffer. EndFile reports it or drops
 * it as too short.
 */
#include "plugin/ktxtfiletype.h"

#include "plugin/kmarkupfiletype.h"

namespace {

constexpr int64_t kThreshold = 256;

// Bytes of the open file before this sector, from the sector numbers: a chunk that the pass skipped still counts.
int64_t BytesBefore(const tagRawSector& sector, uint64_t u64FileStart)
{
    const uint64_t sectors = sector.u64Sector - u64FileStart;
    // Dividing first shows whether the product would overflow. Three sectors of 512 bytes give
    // 1536.
    const uint64_t limit = static_cast<uint64_t>(INT64_MAX) / static_cast<uint64_t>(sector.nBytes);
    return sectors > limit ? INT64_MAX : static_cast<int64_t>(sectors * static_cast<uint64_t>(sector.nBytes));
}

}  // namespace

KTXTFileType::KTXTFileType() : KRawFileType({"text file", "txt", 0x10000})
{
}

void KTXTFileType::ScanThisFileType(const tagRawScanBuffer* pBuffer, IRawFileArray* pHits)
{
    ForEachSector(pBuffer, [&](const tagRawSector& sector) {
        const uint8_t* p = sector.pData;
        if (!markup::IsTextByte(p[0])) {
            if (m_bInFile) {
                // The text stopped exactly at the sector boundary, so only whole sectors count.
                m_s64Size = BytesBefore(sector, m_s64StartSector);
                EndFile(pHits);
            }
            return;
        }
        if (!m_bInFile)
            StartFile(sector.u64Sector, true);
        const int32_t run = markup::TextRun(p, sector.nBytes);
        const int64_t before = BytesBefore(sector, m_s64StartSector);
        m_s64Size = before > INT64_MAX - run ? INT64_MAX : before + run;
        if (run < sector.nBytes)
            EndFile(pHits);
    });
}

void KTXTFileType::EndFile(IRawFileArray* pHits)
{
    // A run of 255 bytes is dropped; 256 is reported.
    if (m_s64Size >= kThreshold)
        Report(pHits, m_s64Size);
    m_bInFile = false;
    m_s64Size = 0;
}
