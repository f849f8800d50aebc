#include "plugin/kcabfiletype.h"

KCABFileType::KCABFileType() : KLengthFieldFileType({"CAB File", "cab", 0x7FFFFFFF}, 17, 256)
{
}

bool KCABFileType::IsHeader(const tagRawSector& /*sector*/, uint32_t& /*u32Length*/)
{
    return false;  // the header test is not written yet: the type finds nothing
}
