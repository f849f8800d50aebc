#include "plugin/khtmlfiletype.h"

KHTMLFileType::KHTMLFileType() : KEndMarkerFileType({"HTML file", "htm", 0x100000}, 1, 256)
{
}

bool KHTMLFileType::IsHeader(const tagRawSector& /*sector*/)
{
    return false;  // the header test is not written yet: the type finds nothing
}

bool KHTMLFileType::FindEnd(const tagRawSector& /*sector*/, int32_t& /*nEnd*/)
{
    return false;
}
