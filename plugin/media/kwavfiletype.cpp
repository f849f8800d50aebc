/*
 * Accepts a sector by three tags around the RIFF size and passes that size on raw.
 */
#include "plugin/media/kwavfiletype.h"

#include <cstring>

#include "plugin/core/rawbytes.h"

// The largest file a RIFF size can tell.
KWAVFileType::KWAVFileType() : KLengthFieldFileType({"WAVE Sound", "wav", 0xFFFFFFFFll + 7}, 17, 256)
{
    SetQuickPrefix(0, "RIFF");
}

bool KWAVFileType::IsHeader(const tagRawSector& sector, uint32_t& u32Length)
{
    const uint8_t* p = sector.pData;
    if (std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0 || std::memcmp(p + 12, "fmt ", 4) != 0)
        return false;
    // SizeFromLength adds the 8 header bytes: 36 gives 44, and 0xFFFFFFFE gives the constructor's
    // limit.
    u32Length = rawbytes::U32LE(p + 4);
    return true;
}
