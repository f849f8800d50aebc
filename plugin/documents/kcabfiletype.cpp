/*
 * Recognises a cabinet by "MSCF" and four zero bytes, then hands the little-endian field at offset
 * 8 to the base class as its length.
 */
#include "plugin/documents/kcabfiletype.h"

#include <cstring>

#include "plugin/core/rawbytes.h"

KCABFileType::KCABFileType() : KLengthFieldFileType({"CAB File", "cab", 0x7FFFFFFF}, 17, 256)
{
    SetQuickPrefix(0, "MSCF\0\0\0\0");
}

bool KCABFileType::IsHeader(const tagRawSector& sector, uint32_t& u32Length)
{
    if (std::memcmp(sector.pData, "MSCF", 4) != 0 || rawbytes::U32LE(sector.pData + 4) != 0)
        return false;
    u32Length = rawbytes::U32LE(sector.pData + 8);  // the cabinet's size
    return true;
}
