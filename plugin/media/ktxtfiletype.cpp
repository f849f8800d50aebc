#include "plugin/media/ktxtfiletype.h"

#include "plugin/media/kmarkupfiletype.h"

namespace {

constexpr int64_t kThreshold = 256;

}  // namespace

KTXTFileType::KTXTFileType() : KRawFileType({"text file", "txt", 0x10000})
{
}

void KTXTFileType::ScanThisFileType(const tagRawScanBuffer* pBuffer, IRawFileArray* pHits)
{
    ForEachCandidate(pBuffer, [] { return true; }, [&](const tagRawSector& sector) {
        const uint8_t* p = sector.pData;
        if (!markup::IsTextByte(p[0])) {
            if (m_bInFile) {
                m_s64Size = FileBytesBefore(sector, m_s64StartSector);
                EndFile(pHits);
            }
            return;
        }
        if (!m_bInFile)
            StartFile(sector.u64Sector, true);
        const int32_t run = markup::TextRun(p, sector.nBytes);
        const int64_t before = FileBytesBefore(sector, m_s64StartSector);
        m_s64Size = before > INT64_MAX - run ? INT64_MAX : before + run;
        if (run < sector.nBytes)
            EndFile(pHits);
    });
}

void KTXTFileType::EndFile(IRawFileArray* pHits)
{
    if (m_s64Size >= kThreshold)
        Report(pHits, m_s64Size);
    m_bInFile = false;
    m_s64Size = 0;
}
