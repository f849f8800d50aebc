#include "plugin/kemffiletype.h"

KEMFFileType::KEMFFileType() : KLengthFieldFileType({"Enhanced Metafiles", "emf", 0x200000}, 89, 256)
{
}

bool KEMFFileType::IsHeader(const tagRawSector& /*sector*/, uint32_t& /*u32Length*/)
{
    return false;  // the header test is not written yet: the type finds nothing
}
