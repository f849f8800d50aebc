#include "plugin/kpcxfiletype.h"

KPCXFileType::KPCXFileType() : KEndMarkerFileType({"Paintbrush file", "pcx", 0x7F000000}, 128, 256)
{
}

bool KPCXFileType::IsHeader(const tagRawSector& /*sector*/)
{
    return false;  // the header test is not written yet: the type finds nothing
}

bool KPCXFileType::FindEnd(const tagRawSector& /*sector*/, int32_t& /*nEnd*/)
{
    return false;
}
