#include "plugin/kwmffiletype.h"

KWMFFileType::KWMFFileType() : KLengthFieldFileType({"WMF Image", "wmf", 0x200000}, 33, 256)
{
}

bool KWMFFileType::IsHeader(const tagRawSector& /*sector*/, uint32_t& /*u32Length*/)
{
    return false;  // the header test is not written yet: the type finds nothing
}
