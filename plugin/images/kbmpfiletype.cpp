/*
 * Accepts "BM" only with four zero bytes at 6 and an info-header size of 40, 108 or 124, as two
 * letters alone match much other data; the length is the field at 2.
 */
#include "plugin/images/kbmpfiletype.h"

#include "plugin/core/rawbytes.h"

// The info-header size at 14 is the last field the test reads.
KBMPFileType::KBMPFileType() : KLengthFieldFileType({"Bitmap Image", "bmp", 0x7FFFFFFF}, 18, 256)
{
    SetQuickPrefix(0, "BM");
}

bool KBMPFileType::IsHeader(const tagRawSector& sector, uint32_t& u32Length)
{
    const uint8_t* p = sector.pData;
    if (p[0] != 'B' || p[1] != 'M' || rawbytes::U32LE(p + 6) != 0)
        return false;
    const uint32_t info = rawbytes::U32LE(p + 14);
    if (info != 40 && info != 108 && info != 124)
        return false;
    u32Length = rawbytes::U32LE(p + 2);
    return true;
}
