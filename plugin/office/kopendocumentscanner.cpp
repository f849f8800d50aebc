#include "plugin/office/kopendocumentscanner.h"

#include "plugin/office/zipformat.h"

KOpenDocumentScanner& KOpenDocumentScanner::Instance()
{
    static KOpenDocumentScanner s_Scanner;
    return s_Scanner;
}

// Not one of the factory's types: it has no name or extension of its own.
KOpenDocumentScanner::KOpenDocumentScanner()
    : KRawSharedScannerType({nullptr, nullptr, 0x40000000}, zipformat::kOpenDocumentMinSector, 256)
{
    // Local header, version and the flags' low byte; their high byte is 0 or 8.
    SetQuickTest(7, {0x00, 0x08});
    SetQuickPrefix(0, "PK\3\4\x14\0\0");
    SetGuessBound(0x1400000);
}

int32_t KOpenDocumentScanner::Reset()
{
    Initiate();
    return -1;
}

bool KOpenDocumentScanner::IsHeader(const tagRawSector& sector)
{
    m_nHeaderCode = zipformat::OpenDocumentKind(sector.pData);
    return m_nHeaderCode != kNone;
}

int64_t KOpenDocumentScanner::SizeFromHeader(const tagRawSector& /*sector*/)
{
    m_nCode = m_nHeaderCode;
    return 0;
}

bool KOpenDocumentScanner::FindEnd(const tagRawSector& sector, int32_t& nEnd)
{
    return zipformat::FindEndOfCentralDirectory(sector, nEnd);
}
