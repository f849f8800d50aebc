/*
 * Accepts a sector whose first four bytes, 3F 5F 03 00, read little-endian as 0x00035F3F, and
 * reports the field at 12 as length.
 */
#include "plugin/documents/khlpfiletype.h"

#include "plugin/core/rawbytes.h"

KHLPFileType::KHLPFileType() : KLengthFieldFileType({"Help File", "hlp", 0x7FFFFFFF}, 17, 256)
{
    SetQuickPrefix(0, "\x3F\x5F\x03\x00");   // the magic number
}

bool KHLPFileType::IsHeader(const tagRawSector& sector, uint32_t& u32Length)
{
    if (rawbytes::U32LE(sector.pData) != 0x00035F3F)
        return false;
    u32Length = rawbytes::U32LE(sector.pData + 12);  // the file's size
    return true;
}
