#include "plugin/kswffiletype.h"

KSWFFileType::KSWFFileType() : KLengthFieldFileType({"SWF File", "swf", 0x200000}, 9, 256)
{
}

bool KSWFFileType::IsHeader(const tagRawSector& /*sector*/, uint32_t& /*u32Length*/)
{
    return false;  // the header test is not written yet: the type finds nothing
}
