#include "plugin/kzipfiletype.h"

KZIPFileType::KZIPFileType() : KEndMarkerFileType({"ZIP file", "zip", 0x7FFFFFFF}, 9, 256)
{
}

bool KZIPFileType::IsHeader(const tagRawSector& /*sector*/)
{
    return false;  // the header test is not written yet: the type finds nothing
}

bool KZIPFileType::FindEnd(const tagRawSector& /*sector*/, int32_t& /*nEnd*/)
{
    return false;
}
