#include "plugin/media/kavifiletype.h"

#include <cstring>

#include "plugin/core/krawstreamreader.h"
#include "plugin/core/rawbytes.h"

namespace {

constexpr int64_t kFirstChunkLimit = 0x40000000;   // a first RIFF chunk claimed larger ends the walk here
constexpr int64_t kLongest = 0x2000000000;         // 128 GiB

}  // namespace

KAVIFileType::KAVIFileType() : KWalkFileType({"AVI Clip", "avi", kLongest}, 17, 256)
{
    SetQuickPrefix(0, "RIFF");
}

bool KAVIFileType::IsHeader(const tagRawSector& sector)
{
    const uint8_t* p = sector.pData;
    return std::memcmp(p, "RIFF", 4) == 0 && std::memcmp(p + 8, "AVI ", 4) == 0 && std::memcmp(p + 12, "LIST", 4) == 0;
}

bool KAVIFileType::Walk(KRawStreamReader& reader, const tagRawSector& sector, int64_t& s64Size)
{
    return WalkRiff(reader, sector, s64Size);
}

bool KAVIFileType::WalkRiff(KRawStreamReader& reader, const tagRawSector& sector, int64_t& s64Size)
{
    const uint32_t first = rawbytes::U32LE(sector.pData + 4);
    int64_t size = static_cast<int64_t>(first) + 8;
    if (first >= 0xFFFFFFF8u || size > kFirstChunkLimit) {
        s64Size = kFirstChunkLimit;
        m_bWalkEndFound = false;   // a size the type sets, not the file's
        return true;
    }
    // Each further chunk adds at least its 8 header bytes, so the walk ends by 128 GiB, or earlier at a maximum
    // set lower (the size reported would be cut to it anyway).
    const int64_t limit = m_s64MaxSize < kLongest ? m_s64MaxSize : kLongest;
    while (size < limit) {
        uint8_t chunk[16];
        reader.Seek(static_cast<uint64_t>(size));
        if (!reader.Read(chunk, sizeof chunk) || reader.HadReadError())
            break;
        if (std::memcmp(chunk, "RIFF", 4) != 0 || std::memcmp(chunk + 8, "AVIX", 4) != 0)
            break;
        size += static_cast<int64_t>(rawbytes::U32LE(chunk + 4)) + 8;
    }
    if (size > kLongest)
        size = kLongest;
    s64Size = size;
    return true;
}
