#include "plugin/kwavfiletype.h"

KWAVFileType::KWAVFileType() : KLengthFieldFileType({"WAVE Sound", "wav", 0x2000000}, 17, 256)
{
}

bool KWAVFileType::IsHeader(const tagRawSector& /*sector*/, uint32_t& /*u32Length*/)
{
    return false;  // the header test is not written yet: the type finds nothing
}
