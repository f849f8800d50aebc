#include "plugin/media/kwavfiletype.h"

#include <cstring>

#include "plugin/core/rawbytes.h"

KWAVFileType::KWAVFileType() : KLengthFieldFileType({"WAVE Sound", "wav", 0x2000000}, 17, 256)
{
    SetQuickPrefix(0, "RIFF");
}

bool KWAVFileType::IsHeader(const tagRawSector& sector, uint32_t& u32Length)
{
    const uint8_t* p = sector.pData;
    if (std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0 || std::memcmp(p + 12, "fmt ", 4) != 0)
        return false;
    // The RIFF size and its 8-byte chunk header, in 32 bits: a size of 0xFFFFFFF8 or more wraps to a small length.
    u32Length = rawbytes::U32LE(p + 4) + 8u;
    return true;
}
