#include "plugin/kxmlfiletype.h"

KXMLFileType::KXMLFileType() : KEndMarkerFileType({"XML file", "xml", 0x1000000}, 1, 256)
{
}

bool KXMLFileType::IsHeader(const tagRawSector& /*sector*/)
{
    return false;  // the header test is not written yet: the type finds nothing
}

bool KXMLFileType::FindEnd(const tagRawSector& /*sector*/, int32_t& /*nEnd*/)
{
    return false;
}
