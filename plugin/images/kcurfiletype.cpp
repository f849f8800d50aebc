#include "plugin/images/kcurfiletype.h"

#include "plugin/core/rawbytes.h"
#include "plugin/images/kicofiletype.h"

namespace {

// The first entry's fields: width, height, reserved byte, the image's byte count and its offset.
constexpr int32_t kWidth = 6;
constexpr int32_t kHeight = 7;
constexpr int32_t kReserved = 9;
constexpr int32_t kImageBytes = 14;
constexpr int32_t kImageOffset = 18;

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
    if (rawbytes::U32LE(p) != 0x00020000 || !KICOFileType::IsSmallSide(p[4]))
        return false;
    const int64_t image = rawbytes::U32LE(p + kImageBytes);
    if (!KICOFileType::IsSmallSide(p[kWidth]) || !KICOFileType::IsSmallSide(p[kHeight])) {
        // A cursor of 128 or 256 pixels, as written today: taken only with a reserved byte of 0 and its first
        // image past the directory, beginning there with a bitmap's info header or a PNG file.
        if (sector.nBytes < kImageOffset + 4 || p[kReserved] != 0 || image < KICOFileType::kSmallestImage)
            return false;
        const uint32_t offset = rawbytes::U32LE(p + kImageOffset);
        if (offset < 6 + 16 * static_cast<uint32_t>(p[4]) || !KICOFileType::HasImageAt(sector, offset))
            return false;
    }
    // The first image and the directory before it (6-byte header, one 16-byte entry), in 64 bits.
    const int64_t bytes = image + 22;
    u32Length = bytes > INT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
    return true;
}
