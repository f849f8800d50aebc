#include "plugin/office/zipformat.h"

#include <cstring>
#include <memory>
#include <new>

#include "plugin/core/krawstreamreader.h"
#include "plugin/core/rawbytes.h"

namespace zipformat {

namespace {

// Stored, deflated, deflate64, bzip2, LZMA, zstd, xz, PPMd, AES.
constexpr uint16_t kMethods[] = {0, 8, 9, 12, 14, 93, 95, 98, 99};

constexpr int32_t kEndRecordBytes = 22;
constexpr int32_t kCommentLength = 20;
constexpr uint8_t kEndOfCentralDirectory[8] = {'P', 'K', 5, 6, 0, 0, 0, 0};
constexpr int64_t kEndSignatureBytes = sizeof kEndOfCentralDirectory;

// An Office 2007 document's first entry.
constexpr char kRelationships[] = "_rels/.rels";
constexpr uint16_t kVersion20 = 20;
// The compression options, a data descriptor after the data, UTF-8 names (no encryption).
constexpr uint32_t kDocumentFlags = 0x080E;

// An OpenDocument file's first entry: version needed 20, and no flags or only the flag of UTF-8 names (which one
// office suite sets on every entry).
constexpr uint32_t kStoredVersionAndFlags = 0x00000014;
constexpr uint32_t kStoredVersionAndUtf8Flag = 0x08000014;
// The entry's name and its content, in this order; each compared over its own length, so a longer media type
// (a template, a master document) that begins with one takes its code.
constexpr rawbytes::CodedText kMimeTypes[] = {
    rawbytes::Coded("mimetypeapplication/vnd.oasis.opendocument.text", kOpenDocumentText),
    rawbytes::Coded("mimetypeapplication/vnd.oasis.opendocument.spreadsheet", kOpenDocumentSpreadsheet),
    rawbytes::Coded("mimetypeapplication/vnd.oasis.opendocument.presentation", kOpenDocumentPresentation),
    rawbytes::Coded("mimetypeapplication/vnd.sun.xml.base", kOpenDocumentDatabase),
    rawbytes::Coded("mimetypeapplication/vnd.oasis.opendocument.graphics", kOpenDocumentGraphics),
};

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

bool FindEndOfCentralDirectory(const tagRawSector& sector, int32_t& nEnd)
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

bool IsArchiveHeader(const tagRawSector& sector, uint32_t u32FlagsAllowed)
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

bool IsOfficeDocumentHeader(const tagRawSector& sector)
{
    if (sector.nBytes < kOfficeDocumentHeaderBytes || rawbytes::U32LE(sector.pData) != kLocalHeaderSignature ||
        rawbytes::U16LE(sector.pData + 4) != kVersion20)
        return false;
    const uint8_t* name = sector.pData + kLocalHeaderName;
    const uint16_t nameLength = rawbytes::U16LE(sector.pData + kLocalHeaderNameLength);
    return IsArchiveHeader(sector, kDocumentFlags) &&
           ((nameLength == sizeof kContentTypes - 1 && rawbytes::EqualNoCase(name, kContentTypes, nameLength)) ||
            (nameLength == sizeof kRelationships - 1 && rawbytes::EqualNoCase(name, kRelationships, nameLength)));
}

int32_t OpenDocumentKind(const uint8_t* pSector)
{
    const uint32_t versionAndFlags = rawbytes::U32LE(pSector + 4);
    if (rawbytes::U32LE(pSector) != kLocalHeaderSignature ||
        (versionAndFlags != kStoredVersionAndFlags && versionAndFlags != kStoredVersionAndUtf8Flag))
        return kNoOpenDocument;
    for (const rawbytes::CodedText& mime : kMimeTypes)
        if (rawbytes::EqualNoCase(pSector + kLocalHeaderName, mime.text, mime.length))
            return mime.code;
    return kNoOpenDocument;
}

}  // namespace zipformat
