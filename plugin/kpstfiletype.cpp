#include "plugin/kpstfiletype.h"

KPSTFileType::KPSTFileType() : KLengthFieldFileType({"Outlook Data File", "pst", 0x7FFFFFFF}, 192, 256)
{
}

bool KPSTFileType::IsHeader(const tagRawSector& /*sector*/, uint32_t& /*u32Length*/)
{
    return false;  // the header test is not written yet: the type finds nothing
}
