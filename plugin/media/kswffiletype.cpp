/*
 * Matches either signature at a sector's start, then passes on the header's length field.
 */
#include "plugin/media/kswffiletype.h"

#include <cstring>

#include "plugin/core/rawbytes.h"

KSWFFileType::KSWFFileType() : KLengthFieldFileType({"SWF File", "swf", 0x200000}, 9, 256)
{
    SetQuickTest(0, {'F', 'C'});   // "FWS" or "CWS"
    SetQuickPrefix(1, "WS");
}

bool KSWFFileType::IsHeader(const tagRawSector& sector, uint32_t& u32Length)
{
    const uint8_t* p = sector.pData;
    if (std::memcmp(p, "FWS", 3) != 0 && std::memcmp(p, "CWS", 3) != 0)
        return false;
    // Little-endian, behind the signature and one more byte: 10 02 00 00 gives 528.
    u32Length = rawbytes::U32LE(p + 4);
    return true;
}
