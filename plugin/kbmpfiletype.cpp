#include "plugin/kbmpfiletype.h"

KBMPFileType::KBMPFileType() : KLengthFieldFileType({"Bitmap Image", "bmp", 0x3200000}, 17, 256)
{
}

bool KBMPFileType::IsHeader(const tagRawSector& /*sector*/, uint32_t& /*u32Length*/)
{
    return false;  // the header test is not written yet: the type finds nothing
}
