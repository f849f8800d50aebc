#include "plugin/kchmfiletype.h"

KCHMFileType::KCHMFileType() : KLengthFieldFileType({"CHM File", "chm", 0x7FFFFFFF}, 257, 256)
{
}

bool KCHMFileType::IsHeader(const tagRawSector& /*sector*/, uint32_t& /*u32Length*/)
{
    return false;  // the header test is not written yet: the type finds nothing
}
