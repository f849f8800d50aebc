#include "plugin/images/kcurfiletype.h"

#include "plugin/core/rawbytes.h"

namespace {

bool InIconRange(uint8_t value)
{
    return value >= 1 && value <= 127;
}

}  // namespace

// The first image's byte count at 14 is the last field the test reads.
KCURFileType::KCURFileType() : KLengthFieldFileType({"Cursor file", "cur", 0x100000}, 18, 128)
{
    SetQuickPrefix(0, "\0\0\2\0");   // reserved, type 2
}

bool KCURFileType::IsHeader(const tagRawSector& sector, uint32_t& u32Length)
{
    const uint8_t* p = sector.pData;
    // Reserved 0 and type 2; the image count's low byte and the first entry's width and height.
    if (rawbytes::U32LE(p) != 0x00020000 || !InIconRange(p[4]) || !InIconRange(p[6]) || !InIconRange(p[7]))
        return false;
    // The first image and the directory before it (6-byte header, one 16-byte entry), in 64 bits.
    const int64_t bytes = static_cast<int64_t>(rawbytes::U32LE(p + 14)) + 22;
    u32Length = bytes > INT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
    return true;
}
