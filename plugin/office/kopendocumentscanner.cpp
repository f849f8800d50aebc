#include "plugin/office/kopendocumentscanner.h"

#include "plugin/office/kzipfiletype.h"
#include "plugin/core/rawbytes.h"

namespace {

// Version needed 20, and no flags or only the flag of UTF-8 names (which one office suite sets on every entry).
constexpr uint32_t kStoredVersionAndFlags = 0x00000014;
constexpr uint32_t kStoredVersionAndUtf8Flag = 0x08000014;
// The entry's name and its content, in this order; each compared over its own length, so a longer media type
// (a template, a master document) that begins with one takes its code.
constexpr rawbytes::CodedText kMimeTypes[] = {
    rawbytes::Coded("mimetypeapplication/vnd.oasis.opendocument.text", KOpenDocumentScanner::kText),
    rawbytes::Coded("mimetypeapplication/vnd.oasis.opendocument.spreadsheet", KOpenDocumentScanner::kSpreadsheet),
    rawbytes::Coded("mimetypeapplication/vnd.oasis.opendocument.presentation", KOpenDocumentScanner::kPresentation),
    rawbytes::Coded("mimetypeapplication/vnd.sun.xml.base", KOpenDocumentScanner::kDatabase),
    rawbytes::Coded("mimetypeapplication/vnd.oasis.opendocument.graphics", KOpenDocumentScanner::kGraphics),
};

}  // namespace

KOpenDocumentScanner& KOpenDocumentScanner::Instance()
{
    static KOpenDocumentScanner s_Scanner;
    return s_Scanner;
}

// Not one of the factory's types: it has no name or extension of its own.
KOpenDocumentScanner::KOpenDocumentScanner() : KRawSharedScannerType({nullptr, nullptr, 0x1400000}, 512, 256)
{
    // Local header, version and the flags' low byte; their high byte is 0 or 8.
    SetQuickTest(7, {0x00, 0x08});
    SetQuickPrefix(0, "PK\3\4\x14\0\0");
}

int32_t KOpenDocumentScanner::Reset()
{
    Initiate();
    return -1;
}

int32_t KOpenDocumentScanner::GetMimeType(const uint8_t* pSector)
{
    const uint32_t versionAndFlags = rawbytes::U32LE(pSector + 4);
    if (rawbytes::U32LE(pSector) != KZIPFileType::kLocalHeaderSignature ||
        (versionAndFlags != kStoredVersionAndFlags && versionAndFlags != kStoredVersionAndUtf8Flag))
        return kNone;
    for (const rawbytes::CodedText& mime : kMimeTypes)
        if (rawbytes::EqualNoCase(pSector + KZIPFileType::kLocalHeaderName, mime.text, mime.length))
            return mime.code;
    return kNone;
}

bool KOpenDocumentScanner::IsHeader(const tagRawSector& sector)
{
    m_nHeaderCode = GetMimeType(sector.pData);
    return m_nHeaderCode != kNone;
}

int64_t KOpenDocumentScanner::SizeFromHeader(const tagRawSector& /*sector*/)
{
    m_nCode = m_nHeaderCode;
    return 0;
}

bool KOpenDocumentScanner::FindEnd(const tagRawSector& sector, int32_t& nEnd)
{
    return KZIPFileType::FindEndOfCentralDirectory(sector, nEnd);
}
