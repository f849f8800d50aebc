#include "plugin/documents/kpstfiletype.h"

#include <cstring>

#include "plugin/core/rawbytes.h"

KPSTFileType::KPSTFileType() : KLengthFieldFileType({"Outlook Data File", "pst", 0x7FFFFFFF}, 192, 256)
{
    SetQuickPrefix(0, "!BDN");
}

bool KPSTFileType::IsHeader(const tagRawSector& sector, uint32_t& u32Length)
{
    const uint8_t* p = sector.pData;
    if (std::memcmp(p, "!BDN", 4) != 0)
        return false;
    // The file-size fields of the two header layouts: the larger as signed values.
    const uint32_t small = rawbytes::U32LE(p + 168);
    const uint32_t large = rawbytes::U32LE(p + 184);
    u32Length = rawbytes::SignedLength(small) >= rawbytes::SignedLength(large) ? small : large;
    return true;
}
