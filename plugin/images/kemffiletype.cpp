#include "plugin/images/kemffiletype.h"

#include "plugin/core/rawbytes.h"

KEMFFileType::KEMFFileType() : KLengthFieldFileType({"Enhanced Metafiles", "emf", 0x200000}, 89, 256)
{
    SetQuickPrefix(0, "\1\0\0\0");   // record type 1
}

bool KEMFFileType::IsHeader(const tagRawSector& sector, uint32_t& u32Length)
{
    const uint8_t* p = sector.pData;
    // The header record (type 1) with the signature " EMF" and the metafile's size in bytes.
    if (rawbytes::U32LE(p) != 1 || rawbytes::U32LE(p + 40) != 0x464D4520)
        return false;
    u32Length = rawbytes::U32LE(p + 48);
    return true;
}
