#include "plugin/kdwgfiletype.h"

KDWGFileType::KDWGFileType() : KEndMarkerFileType({"Autocad Drawing file", "dwg", 0x7FFFFFFF}, 9, 256)
{
}

bool KDWGFileType::IsHeader(const tagRawSector& /*sector*/)
{
    return false;  // the header test is not written yet: the type finds nothing
}

bool KDWGFileType::FindEnd(const tagRawSector& /*sector*/, int32_t& /*nEnd*/)
{
    return false;
}
