#include "plugin/office/kzipfiletype.h"

#include <cstring>
#include <memory>
#include <new>

#include "plugin/office/koffice2007filetype.h"
#include "plugin/office/kopendocumentscanner.h"
#include "plugin/core/krawstreamreader.h"
#include "plugin/core/rawbytes.h"

namespace {

// Version needed 10 and no flags: how a plain archive's stored first entry begins.
constexpr uint32_t kPlainVersionAndFlags = 0x0000000A;
constexpr uint16_t kLowestVersion = 10;
constexpr uint16_t kHighestVersion = 63;
// Encryption, the compression options, a data descriptor after the data, UTF-8 names.
constexpr uint32_t kArchiveFlags = 0x080F;
// Stored, deflated, deflate64, bzip2, LZMA, zstd, xz, PPMd, AES.
constexpr uint16_t kMethods[] = {0, 8, 9, 12, 14, 93, 95, 98, 99};
constexpr int32_t kOpenDocumentMinSector = 512;

constexpr int32_t kEndRecordBytes = 22;
constexpr int32_t kCommentLength = 20;
constexpr uint8_t kEndOfCentralDirectory[8] = {'P', 'K', 5, 6, 0, 0, 0, 0};
constexpr int64_t kEndSignatureBytes = sizeof kEndOfCentralDirectory;

// The record at offset k of the sector, whose signature the buffer holds from k on, whole or in part: what the
// buffer lacks is read through the volume. bComment tells whether the record's comment length could be had; false
// when the signature is not all there.
bool ReadEndRecord(const tagRawSector& sector, int64_t k, uint8_t (&record)[kEndRecordBytes], bool& bComment)
{
    const int64_t inBuffer = sector.s64BytesToBufferEnd - k;
    if (inBuffer >= kEndRecordBytes) {
        std::memcpy(record, sector.pData + k, sizeof record);
        bComment = true;
        return true;
    }
    std::unique_ptr<KRawStreamReader> reader(new (std::nothrow) KRawStreamReader(sector.pBuffer, sector.u64Sector));
    bool read = false;
    if (reader && reader->Seek(static_cast<uint64_t>(k)))
        read = reader->Read(record, sizeof record) && !reader->HadReadError();
    bComment = read;
    if (!read) {
        // Without the volume's bytes, only a signature that the buffer holds whole is one.
        return inBuffer >= kEndSignatureBytes;
    }
    return std::memcmp(record, kEndOfCentralDirectory, sizeof kEndOfCentralDirectory) == 0;
}

}  // namespace

KZIPFileType::KZIPFileType() : KEndMarkerFileType({"ZIP file", "zip", 0x7FFFFFFF}, 9, 256)
{
    // The local header's signature and the version needed (10 to 63, high byte 0).
    for (uint16_t version = kLowestVersion; version <= kHighestVersion; ++version)
        SetQuickTest(4, {static_cast<uint8_t>(version)});
    SetQuickPrefix(0, "PK\3\4");
    SetQuickPrefix(5, "\0");
}

bool KZIPFileType::IsArchiveHeader(const tagRawSector& sector, uint32_t u32FlagsAllowed)
{
    if (sector.nBytes < kLocalHeaderName + 1)
        return false;
    const uint8_t* p = sector.pData;
    const uint16_t version = rawbytes::U16LE(p + 4);
    const uint16_t flags = rawbytes::U16LE(p + 6);
    const uint16_t method = rawbytes::U16LE(p + kLocalHeaderMethod);
    const uint16_t nameLength = rawbytes::U16LE(p + kLocalHeaderNameLength);
    if (rawbytes::U32LE(p) != kLocalHeaderSignature || version < kLowestVersion || version > kHighestVersion ||
        (flags & ~u32FlagsAllowed) != 0 || nameLength == 0 || nameLength > sector.nBytes - kLocalHeaderName)
        return false;
    bool known = false;
    for (const uint16_t m : kMethods)
        known = known || m == method;
    return known && std::memchr(p + kLocalHeaderName, 0, nameLength) == nullptr;
}

// Passes on every hit but that of the file which the last document's first entry opened.
class KZIPFileType::KDocumentFilter final : public IRawFileArray {
public:
    KDocumentFilter(const KZIPFileType& type, IRawFileArray& hits) : m_Type(type), m_Hits(hits) {}
    void Clear() override { m_Hits.Clear(); }
    void Add(const tagRawFileHit* pHit) override
    {
        if (pHit != nullptr && m_Type.m_bDocumentOpened && pHit->u64FirstSector == m_Type.m_u64DocumentSector)
            return;
        m_Hits.Add(pHit);
    }
    int32_t GetCount() override { return m_Hits.GetCount(); }
    bool GetAt(int32_t nIndex, tagRawFileHit* pHit) override { return m_Hits.GetAt(nIndex, pHit); }

private:
    const KZIPFileType& m_Type;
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
    if (rawbytes::U32LE(sector.pData) != kLocalHeaderSignature)
        return false;
    if (rawbytes::U32LE(sector.pData + 4) == kPlainVersionAndFlags)
        return true;
    if (m_bInFile || !IsArchiveHeader(sector, kArchiveFlags))
        return false;
    // Documents go to their own types: OpenDocument files (the scanner looks at sectors of 512 bytes or more) and
    // Office 2007 documents.
    if ((sector.nBytes >= kOpenDocumentMinSector && KOpenDocumentScanner::GetMimeType(sector.pData) != 0) ||
        KOffice2007FileType::IsDocumentHeader(sector)) {
        m_bDocumentOpened = true;
        m_u64DocumentSector = sector.u64Sector;
    }
    return true;
}

bool KZIPFileType::FindEnd(const tagRawSector& sector, int32_t& nEnd)
{
    return FindEndOfCentralDirectory(sector, nEnd);
}

bool KZIPFileType::FindEndOfCentralDirectory(const tagRawSector& sector, int32_t& nEnd)
{
    const int64_t available = sector.s64BytesToBufferEnd;
    uint8_t record[kEndRecordBytes];
    bool comment = false;
    // Signatures that the buffer holds whole come first in the sector; after them, at the buffer's very end, those
    // whose first bytes it holds.
    int64_t k = rawbytes::FindBytes(sector.pData, available, kEndOfCentralDirectory, kEndSignatureBytes,
                                    sector.nBytes);
    if (k < 0) {
        for (k = available - kEndSignatureBytes + 1 < 0 ? 0 : available - kEndSignatureBytes + 1;
             k < sector.nBytes; ++k) {
            if (std::memcmp(sector.pData + k, kEndOfCentralDirectory, static_cast<size_t>(available - k)) == 0 &&
                ReadEndRecord(sector, k, record, comment))
                break;
        }
        if (k >= sector.nBytes)
            return false;
    } else if (!ReadEndRecord(sector, k, record, comment)) {
        return false;
    }
    nEnd = static_cast<int32_t>(k) + kEndRecordBytes + (comment ? rawbytes::U16LE(record + kCommentLength) : 0);
    return true;
}
