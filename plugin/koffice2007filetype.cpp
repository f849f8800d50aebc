#include "plugin/koffice2007filetype.h"

KOffice2007FileType& KOffice2007FileType::Instance()
{
    static KOffice2007FileType s_Scanner;
    return s_Scanner;
}

KOffice2007FileType::KOffice2007FileType()
    : KRawSharedScannerType({"MS Office 2007 files", "zip", 0x1400000}, 51, 256)
{
}

bool KOffice2007FileType::IsHeader(const tagRawSector& /*sector*/)
{
    return false;  // the header test is not written yet: the scanner finds nothing
}

bool KOffice2007FileType::FindEnd(const tagRawSector& /*sector*/, int32_t& /*nEnd*/)
{
    return false;
}
