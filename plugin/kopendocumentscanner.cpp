#include "plugin/kopendocumentscanner.h"

KOpenDocumentScanner& KOpenDocumentScanner::Instance()
{
    static KOpenDocumentScanner s_Scanner;
    return s_Scanner;
}

// Not one of the factory's types: it has no name or extension of its own.
KOpenDocumentScanner::KOpenDocumentScanner() : KRawSharedScannerType({nullptr, nullptr, 0x1400000}, 512, 256)
{
}

int32_t KOpenDocumentScanner::Reset()
{
    Initiate();
    return -1;
}

bool KOpenDocumentScanner::IsHeader(const tagRawSector& /*sector*/)
{
    return false;  // the header test is not written yet: the scanner finds nothing
}

bool KOpenDocumentScanner::FindEnd(const tagRawSector& /*sector*/, int32_t& /*nEnd*/)
{
    return false;
}
