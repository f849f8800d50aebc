#include "plugin/kcdrfiletype.h"

KCDRFileType::KCDRFileType() : KLengthFieldFileType({"Coreldraw Files", "cdr", 0x7FFFFFFF}, 17, 256)
{
}

bool KCDRFileType::IsHeader(const tagRawSector& /*sector*/, uint32_t& /*u32Length*/)
{
    return false;  // the header test is not written yet: the type finds nothing
}
