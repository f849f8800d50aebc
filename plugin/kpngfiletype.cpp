#include "plugin/kpngfiletype.h"

KPNGFileType::KPNGFileType() : KEndMarkerFileType({"PNG Image", "png", 0xA00000}, 9, 256)
{
}

bool KPNGFileType::IsHeader(const tagRawSector& /*sector*/)
{
    return false;  // the header test is not written yet: the type finds nothing
}

bool KPNGFileType::FindEnd(const tagRawSector& /*sector*/, int32_t& /*nEnd*/)
{
    return false;
}
