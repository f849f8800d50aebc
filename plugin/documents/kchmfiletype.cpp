#include "plugin/documents/kchmfiletype.h"

#include <cstring>

#include "plugin/core/rawbytes.h"

namespace {

// The two GUIDs of the ITSF header, {7C01FD10-...} at 24 and {7C01FD11-...} at 40. Some compilers write the first
// one in both places, so the second is taken with either first byte.
const uint8_t kGuid[16] = {0x10, 0xFD, 0x01, 0x7C, 0xAA, 0x7B, 0xD0, 0x11,
                           0x9E, 0x0C, 0x00, 0xA0, 0xC9, 0x22, 0xE6, 0xEC};
// Header section 0 must start early enough for its size field to lie in the first 256 bytes.
constexpr uint32_t kMaxSectionOffset = 232;

}  // namespace

KCHMFileType::KCHMFileType() : KLengthFieldFileType({"CHM File", "chm", 0x7FFFFFFF}, 257, 256)
{
    SetQuickPrefix(0, "ITSF");
}

bool KCHMFileType::IsHeader(const tagRawSector& sector, uint32_t& u32Length)
{
    const uint8_t* p = sector.pData;
    if (std::memcmp(p, "ITSF", 4) != 0 || std::memcmp(p + 24, kGuid, 16) != 0 || (p[40] != 0x10 && p[40] != 0x11) ||
        std::memcmp(p + 41, kGuid + 1, 15) != 0)
        return false;
    const uint64_t section = rawbytes::U64LE(p + 56);
    if (section > kMaxSectionOffset)
        return false;
    const uint8_t* header = p + section;
    if (rawbytes::U32LE(header) != 0x000001FE)
        return false;
    u32Length = rawbytes::U32LE(header + 8);  // the low half of the file size the section records
    return true;
}
