#include "plugin/kicofiletype.h"

KICOFileType::KICOFileType() : KLengthFieldFileType({"Icon file", "ico", 0x100000}, 512, 128)
{
}

bool KICOFileType::IsHeader(const tagRawSector& /*sector*/, uint32_t& /*u32Length*/)
{
    return false;  // the header test is not written yet: the type finds nothing
}
