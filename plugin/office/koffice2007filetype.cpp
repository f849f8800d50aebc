#include "plugin/office/koffice2007filetype.h"

#include "plugin/office/zipformat.h"
#include "plugin/core/rawbytes.h"

namespace {

// Version needed 20 and flags 6, as the office suite writes its first entry.
constexpr uint32_t kOfficeVersionAndFlags = 0x00060014;
// Tried in this order at each offset: presentation names, then word processing, then spreadsheet.
constexpr rawbytes::CodedText kPartNames[] = {
    rawbytes::Coded("ppt/slides/", KOffice2007FileType::kPowerPoint),
    rawbytes::Coded("ppt/slideLayouts/", KOffice2007FileType::kPowerPoint),
    rawbytes::Coded("ppt/slideMasters/", KOffice2007FileType::kPowerPoint),
    rawbytes::Coded("ppt/media/", KOffice2007FileType::kPowerPoint),
    rawbytes::Coded("ppt/presProps.xml", KOffice2007FileType::kPowerPoint),
    rawbytes::Coded("word/_rels/document.xml.rels", KOffice2007FileType::kWord),
    rawbytes::Coded("word/document.xml", KOffice2007FileType::kWord),
    rawbytes::Coded("word/footnotes.xml", KOffice2007FileType::kWord),
    rawbytes::Coded("word/endnotes.xml", KOffice2007FileType::kWord),
    rawbytes::Coded("word/settings.xml", KOffice2007FileType::kWord),
    rawbytes::Coded("word/styles.xml", KOffice2007FileType::kWord),
    rawbytes::Coded("xl/_rels/workbook.xml", KOffice2007FileType::kExcel),
    rawbytes::Coded("xl/workbook.xml", KOffice2007FileType::kExcel),
    rawbytes::Coded("xl/worksheets/", KOffice2007FileType::kExcel),
};

}  // namespace

KOffice2007FileType& KOffice2007FileType::Instance()
{
    static KOffice2007FileType s_Scanner;
    return s_Scanner;
}

KOffice2007FileType::KOffice2007FileType()
    : KRawSharedScannerType({"MS Office 2007 files", "zip", 0x40000000}, zipformat::kOfficeDocumentHeaderBytes, 256)
{
    SetQuickPrefix(0, "PK\3\4\x14\0");   // local header and version
    SetGuessBound(0x1400000);
}

bool KOffice2007FileType::IsHeader(const tagRawSector& sector)
{
    if (rawbytes::U32LE(sector.pData) == zipformat::kLocalHeaderSignature &&
        rawbytes::U32LE(sector.pData + 4) == kOfficeVersionAndFlags &&
        rawbytes::EqualNoCase(sector.pData + zipformat::kLocalHeaderName, zipformat::kContentTypes,
                              sizeof zipformat::kContentTypes - 1))
        return true;
    // Other writers' first entries only while no document is open: the last entry of some is "[Content_Types].xml".
    return !m_bInFile && zipformat::IsOfficeDocumentHeader(sector);
}

int64_t KOffice2007FileType::SizeFromHeader(const tagRawSector& /*sector*/)
{
    m_nCode = kUnknown;
    return 0;
}

void KOffice2007FileType::OnOpenSector(const tagRawSector& sector)
{
    if (m_nCode == kUnknown)
        m_nCode = ClassifyParts(sector.pData, sector.nBytes, sector.s64BytesToBufferEnd);
}

bool KOffice2007FileType::FindEnd(const tagRawSector& sector, int32_t& nEnd)
{
    return zipformat::FindEndOfCentralDirectory(sector, nEnd);
}

int32_t KOffice2007FileType::ClassifyParts(const uint8_t* pData, int64_t nBytes, int64_t nAvailable)
{
    if (pData == nullptr)
        return kUnknown;
    if (nBytes > nAvailable)
        nBytes = nAvailable;
    for (int64_t k = 0; k < nBytes; ++k) {
        // Every name begins with 'p', 'w' or 'x': most offsets are passed over at the first byte.
        const uint8_t first = rawbytes::AsciiLower(pData[k]);
        if (first != 'p' && first != 'w' && first != 'x')
            continue;
        const int64_t room = nAvailable - k;
        for (const rawbytes::CodedText& name : kPartNames) {
            if (static_cast<int64_t>(name.length) <= room && first == static_cast<uint8_t>(name.text[0]) &&
                rawbytes::EqualNoCase(pData + k, name.text, name.length))
                return name.code;
        }
    }
    return kUnknown;
}
