#include "plugin/kasfcorefiletype.h"

#include "plugin/krawstreamreader.h"

KASFCoreFileType& KASFCoreFileType::Instance()
{
    static KASFCoreFileType s_Scanner;
    return s_Scanner;
}

KASFCoreFileType::KASFCoreFileType() : KRawSharedScannerType({"ASF(wma/wmv)", "asf", 0x7FFFFFFF}, 16, 256)
{
}

bool KASFCoreFileType::IsHeader(const tagRawSector& /*sector*/)
{
    return false;  // the header test is not written yet: the scanner finds nothing
}

bool KASFCoreFileType::Walk(KRawStreamReader& /*reader*/, const tagRawSector& /*sector*/, int64_t& /*s64Size*/)
{
    return false;
}
