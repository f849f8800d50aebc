#include "plugin/images/kpsdfiletype.h"

#include <cstring>

#include "plugin/core/krawstreamreader.h"
#include "plugin/core/rawbytes.h"
#include "plugin/core/rawtrace.h"

namespace {

constexpr uint32_t kMaxSide = 30000;
constexpr uint16_t kMaxChannels = 56;
constexpr uint32_t kRowChunk = 4096;

}  // namespace

KPSDFileType::KPSDFileType() : KWalkFileType({"Adobe Photoshop", "psd", 0x7FFFFFFF}, 4, 256)
{
    SetQuickPrefix(0, "8BPS");
}

bool KPSDFileType::IsHeader(const tagRawSector& sector)
{
    return std::memcmp(sector.pData, "8BPS", 4) == 0;
}

bool KPSDFileType::Walk(KRawStreamReader& reader, const tagRawSector& /*sector*/, int64_t& s64Size)
{
    // Signature, version, 6 reserved bytes, channels, height, width, depth and colour mode, all big-endian.
    uint8_t head[26];
    if (!reader.Read(head, sizeof head) || std::memcmp(head, "8BPS", 4) != 0 || rawbytes::U16BE(head + 4) != 1)
        return false;
    const uint16_t channels = rawbytes::U16BE(head + 12);
    const uint32_t height = rawbytes::U32BE(head + 14);
    const uint32_t width = rawbytes::U32BE(head + 18);
    if (channels < 1 || channels > kMaxChannels || height > kMaxSide || width > kMaxSide)
        return false;

    // The colour-mode data, the image resources and the layer and mask information, each after its u32 length;
    // then the image data's compression. Sizes in 64 bits: no section length can make the sum wrap.
    int64_t size = sizeof head;
    for (int section = 0; section < 3; ++section) {
        uint8_t length[4];
        if (!reader.Read(length, 4))
            return false;
        const uint32_t bytes = rawbytes::U32BE(length);
        reader.Skip(bytes);
        size += 4 + static_cast<int64_t>(bytes);
    }
    uint8_t compression[2];
    if (!reader.Read(compression, 2))
        return false;
    size += 2;
    const uint16_t mode = rawbytes::U16BE(compression);
    if (mode == 0) {
        // Raw data: every row of every channel whole, as today's writers save a picture without layers. At most
        // 56 x 30000 rows of 30000 x 32 bits: no wrap in 64 bits.
        const uint16_t depth = rawbytes::U16BE(head + 22);
        if (depth != 1 && depth != 8 && depth != 16 && depth != 32)
            return false;
        const uint64_t rowBytes = (static_cast<uint64_t>(width) * depth + 7) / 8;
        s64Size = size + static_cast<int64_t>(static_cast<uint64_t>(channels) * height * rowBytes);
        return !reader.HadReadError();
    }
    if (mode != 1) {
        RawTrace("Unknown compress mode:%d\r\n", mode);
        return false;
    }

    // Run-length data: a u16 byte count for every row of every channel, then the rows.
    uint64_t rows = static_cast<uint64_t>(channels) * height;
    size += static_cast<int64_t>(rows) * 2;
    if (size >= m_s64MaxSize) {
        s64Size = size;  // the row counts can only add to a size that is already cut
        return !reader.HadReadError();
    }
    uint8_t counts[kRowChunk];
    while (rows > 0) {
        const uint32_t take = rows * 2 < kRowChunk ? static_cast<uint32_t>(rows * 2) : kRowChunk;
        if (!reader.Read(counts, take))
            return false;
        for (uint32_t i = 0; i < take; i += 2)
            size += rawbytes::U16BE(counts + i);
        rows -= take / 2;
    }
    // Counts read as zeros from unreadable sectors would give a short file.
    if (reader.HadReadError())
        return false;
    s64Size = size;
    return true;
}
