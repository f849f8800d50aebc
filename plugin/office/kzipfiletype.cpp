#include "plugin/office/kzipfiletype.h"

#include "plugin/office/zipformat.h"
#include "plugin/core/rawbytes.h"

namespace {

// Version needed 10 and no flags: how a plain archive's stored first entry begins.
constexpr uint32_t kPlainVersionAndFlags = 0x0000000A;
// Encryption, the compression options, a data descriptor after the data, UTF-8 names.
constexpr uint32_t kArchiveFlags = 0x080F;

}  // namespace

KZIPFileType::KZIPFileType() : KEndMarkerFileType({"ZIP file", "zip", 0x7FFFFFFF}, 9, 256)
{
    // The local header's signature and the version needed (10 to 63, high byte 0).
    for (uint16_t version = zipformat::kLowestVersion; version <= zipformat::kHighestVersion; ++version)
        SetQuickTest(4, {static_cast<uint8_t>(version)});
    SetQuickPrefix(0, "PK\3\4");
    SetQuickPrefix(5, "\0");
}

// Passes on every hit but that of the file which the last document's first entry opened.
class KZIPFileType::KDocumentFilter final : public IRawFileArray {
public:
    KDocumentFilter(KZIPFileType& type, IRawFileArray& hits) : m_Type(type), m_Hits(hits) {}
    void Clear() override { m_Hits.Clear(); }
    void Add(const tagRawFileHit* pHit) override
    {
        if (pHit != nullptr && m_Type.m_bDocumentOpened && pHit->u64FirstSector == m_Type.m_u64DocumentSector) {
            m_Type.TakeLastHitEnd();   // the hit and its note go together
            return;
        }
        m_Hits.Add(pHit);
    }
    int32_t GetCount() override { return m_Hits.GetCount(); }
    bool GetAt(int32_t nIndex, tagRawFileHit* pHit) override { return m_Hits.GetAt(nIndex, pHit); }

private:
    KZIPFileType& m_Type;
    IRawFileArray& m_Hits;
};

int32_t KZIPFileType::Initiate()
{
    m_bDocumentOpened = false;
    m_u64DocumentSector = 0;
    return KEndMarkerFileType::Initiate();
}

void KZIPFileType::ScanThisFileType(const tagRawScanBuffer* pBuffer, IRawFileArray* pHits)
{
    if (pHits == nullptr) {
        KEndMarkerFileType::ScanThisFileType(pBuffer, pHits);
        return;
    }
    KDocumentFilter filter(*this, *pHits);
    KEndMarkerFileType::ScanThisFileType(pBuffer, &filter);
}

bool KZIPFileType::IsHeader(const tagRawSector& sector)
{
    if (rawbytes::U32LE(sector.pData) != zipformat::kLocalHeaderSignature)
        return false;
    if (rawbytes::U32LE(sector.pData + 4) == kPlainVersionAndFlags)
        return true;
    if (m_bInFile || !zipformat::IsArchiveHeader(sector, kArchiveFlags))
        return false;
    // Documents go to their own types: OpenDocument files (the scanner looks at sectors of 512 bytes or more) and
    // Office 2007 documents.
    if ((sector.nBytes >= zipformat::kOpenDocumentMinSector &&
         zipformat::OpenDocumentKind(sector.pData) != zipformat::kNoOpenDocument) ||
        zipformat::IsOfficeDocumentHeader(sector)) {
        m_bDocumentOpened = true;
        m_u64DocumentSector = sector.u64Sector;
    }
    return true;
}

bool KZIPFileType::FindEnd(const tagRawSector& sector, int32_t& nEnd)
{
    return zipformat::FindEndOfCentralDirectory(sector, nEnd);
}
