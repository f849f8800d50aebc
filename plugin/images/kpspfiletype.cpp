#include "plugin/images/kpspfiletype.h"

#include <cstring>

#include "plugin/core/krawstreamreader.h"
#include "plugin/core/rawbytes.h"

namespace {

// "Paint Shop Pro Image File", line feed, end of file and four zero bytes.
const char kSignature[31] = "Paint Shop Pro Image File\n\x1a\0\0\0";  // the last zero is the string's
constexpr int64_t kFirstBlock = 36;
constexpr int32_t kMaxBlocks = 16;

}  // namespace

KPSPFileType::KPSPFileType() : KWalkFileType({"Paint Shop Pro", "psp", 0x7FFFFFFF}, 33, 256)
{
    SetQuickPrefix(0, kSignature, 8);
}

bool KPSPFileType::IsHeader(const tagRawSector& sector)
{
    return std::memcmp(sector.pData, kSignature, sizeof kSignature) == 0;
}

bool KPSPFileType::Walk(KRawStreamReader& reader, const tagRawSector& /*sector*/, int64_t& s64Size)
{
    // Blocks: "~BK", a zero byte, a u16 block id and the u32 length of the block's data.
    reader.Seek(kFirstBlock);
    int32_t blocks = 0;
    int64_t end = kFirstBlock;
    while (blocks < kMaxBlocks && end < m_s64MaxSize) {
        uint8_t head[10];
        reader.Read(head, sizeof head);
        if (std::memcmp(head, "~BK", 4) != 0)
            break;
        reader.Skip(rawbytes::U32LE(head + 6));
        ++blocks;
        end = static_cast<int64_t>(reader.Tell());
    }
    if (blocks < 2)
        return false;
    // The file ends with the last block counted; a walk stopped by its bound did not see the end.
    s64Size = end;
    m_bWalkEndFound = blocks < kMaxBlocks;
    return true;
}
