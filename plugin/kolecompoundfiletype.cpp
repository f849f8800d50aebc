#include "plugin/kolecompoundfiletype.h"

#include "plugin/krawstreamreader.h"

KOleCompoundFileType& KOleCompoundFileType::Instance()
{
    static KOleCompoundFileType s_Scanner;
    return s_Scanner;
}

// The scanner has no name and no extension of its own: it is not one of the factory's types.
KOleCompoundFileType::KOleCompoundFileType() : KRawSharedScannerType({nullptr, nullptr, 0x7FFFFFFF}, 9, 1024)
{
}

bool KOleCompoundFileType::IsHeader(const tagRawSector& /*sector*/)
{
    return false;  // the header test is not written yet: the scanner finds nothing
}

bool KOleCompoundFileType::Walk(KRawStreamReader& /*reader*/, const tagRawSector& /*sector*/, int64_t& /*s64Size*/)
{
    return false;
}
