#include "plugin/kcurfiletype.h"

KCURFileType::KCURFileType() : KLengthFieldFileType({"Cursor file", "cur", 0x100000}, 17, 128)
{
}

bool KCURFileType::IsHeader(const tagRawSector& /*sector*/, uint32_t& /*u32Length*/)
{
    return false;  // the header test is not written yet: the type finds nothing
}
