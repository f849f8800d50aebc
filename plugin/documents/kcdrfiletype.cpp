#include "plugin/documents/kcdrfiletype.h"

#include <cstring>

#include "plugin/core/rawbytes.h"

KCDRFileType::KCDRFileType() : KLengthFieldFileType({"Coreldraw Files", "cdr", 0x7FFFFFFF}, 17, 256)
{
    SetQuickPrefix(0, "RIFF");
}

bool KCDRFileType::IsHeader(const tagRawSector& sector, uint32_t& u32Length)
{
    // "RIFF", its size, "CDR" or "CDr" and a version character, then the "vrsn" chunk.
    const uint8_t* p = sector.pData;
    if (std::memcmp(p, "RIFF", 4) != 0 || (std::memcmp(p + 8, "CDR", 3) != 0 && std::memcmp(p + 8, "CDr", 3) != 0) ||
        std::memcmp(p + 12, "vrsn", 4) != 0)
        return false;
    // The RIFF size and its own 8-byte chunk header, in 64 bits: 2 GiB or more is no length.
    const int64_t bytes = static_cast<int64_t>(rawbytes::U32LE(p + 4)) + 8;
    u32Length = bytes > INT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
    return true;
}
