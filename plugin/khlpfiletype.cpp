#include "plugin/khlpfiletype.h"

KHLPFileType::KHLPFileType() : KLengthFieldFileType({"Help File", "hlp", 0x7FFFFFFF}, 17, 256)
{
}

bool KHLPFileType::IsHeader(const tagRawSector& /*sector*/, uint32_t& /*u32Length*/)
{
    return false;  // the header test is not written yet: the type finds nothing
}
