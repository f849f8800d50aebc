/*
 * Accepts a sector by fixed little-endian values in its first 100 bytes.
 */
#include "plugin/documents/kmdffiletype.h"

#include "plugin/core/rawbytes.h"

KMDFFileType::KMDFFileType() : KStartOnlyFileType({"SQL Database File", "mdf", 0}, 105, 0x500000, 0x6400000)
{
    // These four bytes are the value 0x00000F01 that IsHeader reads at offset 0.
    SetQuickPrefix(0, "\1\x0F\0\0");   // the page header
}

bool KMDFFileType::IsHeader(const tagRawSector& sector)
{
    const uint8_t* p = sector.pData;
    return rawbytes::U32LE(p) == 0x00000F01 && rawbytes::U32LE(p + 8) == 0 && rawbytes::U32LE(p + 12) == 0 &&
           rawbytes::U32LE(p + 16) == 0 && rawbytes::U32LE(p + 22) == 0x00630001 &&
           rawbytes::U32LE(p + 96) == 0x00080030;
}
