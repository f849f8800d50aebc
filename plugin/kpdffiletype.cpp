#include "plugin/kpdffiletype.h"

KPDFFileType::KPDFFileType() : KEndMarkerFileType({"Adobe PDF file", "pdf", 0xA00000}, 9, 512)
{
}

bool KPDFFileType::IsHeader(const tagRawSector& /*sector*/)
{
    return false;  // the header test is not written yet: the type finds nothing
}

bool KPDFFileType::FindEnd(const tagRawSector& /*sector*/, int32_t& /*nEnd*/)
{
    return false;
}
