#include "plugin/images/kwmffiletype.h"

#include "plugin/core/rawbytes.h"

KWMFFileType::KWMFFileType() : KLengthFieldFileType({"WMF Image", "wmf", 0x200000}, 33, 256)
{
    SetQuickPrefix(0, "\xD7\xCD\xC6\x9A");   // the placeable key
}

bool KWMFFileType::IsHeader(const tagRawSector& sector, uint32_t& u32Length)
{
    const uint8_t* p = sector.pData;
    if (rawbytes::U32LE(p) != 0x9AC6CDD7)
        return false;
    // The metafile's size in 16-bit words, doubled, and the 22-byte placeable header before it. Worked out in 64
    // bits: 2 GiB or more is no length (the sum must not wrap round to a small one).
    const int64_t bytes = 2 * static_cast<int64_t>(rawbytes::U32LE(p + 28)) + 22;
    u32Length = bytes > INT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
    return true;
}
