#include "plugin/documents/kdbxfiletype.h"

#include <cstring>

#include "plugin/core/rawbytes.h"

namespace {

const uint8_t kSignature[16] = {0xCF, 0xAD, 0x12, 0xFE, 0xC5, 0xFD, 0x74, 0x6F,
                                0x66, 0xE3, 0xD1, 0x11, 0x9A, 0x4E, 0x00, 0xC0};

}  // namespace

KDBXFileType::KDBXFileType() : KLengthFieldFileType({"Outlook Express Data File", "dbx", 0x7FFFFFFF}, 128, 256)
{
    SetQuickPrefix(0, kSignature, 8);
}

bool KDBXFileType::IsHeader(const tagRawSector& sector, uint32_t& u32Length)
{
    if (std::memcmp(sector.pData, kSignature, sizeof kSignature) != 0)
        return false;
    // The field at 124 and the 4096-byte file header, in 64 bits: 2 GiB or more is no length.
    const int64_t bytes = static_cast<int64_t>(rawbytes::U32LE(sector.pData + 124)) + 4096;
    u32Length = bytes > INT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
    return true;
}
