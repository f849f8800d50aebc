#include "plugin/images/kgiffiletype.h"

#include <cstring>

#include "plugin/core/krawstreamreader.h"
#include "plugin/core/rawbytes.h"
#include "plugin/core/rawtrace.h"

namespace {

constexpr int32_t kMaxBlocks = 1 << 16;   // extensions and images walked: an animated picture holds two per frame
constexpr int32_t kMaxStrayBytes = 1024;  // bytes that begin no block, passed over one by one

int64_t Position(const KRawStreamReader& reader)
{
    return static_cast<int64_t>(reader.Tell());
}

// Bytes of a colour table whose presence and size the flags byte tells.
int64_t ColourTableBytes(uint8_t flags)
{
    return (flags & 0x80) != 0 ? 3LL << ((flags & 7) + 1) : 0;
}

}  // namespace

// Files from 255 bytes on are reported: 256 bytes counted with one byte past the trailer.
KGIFFileType::KGIFFileType() : KWalkFileType({"GIF Files", "gif", 0x10000000}, 7, 255)
{
    SetQuickPrefix(0, "GIF8");
}

bool KGIFFileType::IsHeader(const tagRawSector& sector)
{
    return std::memcmp(sector.pData, "GIF87a", 6) == 0 || std::memcmp(sector.pData, "GIF89a", 6) == 0;
}

bool KGIFFileType::Walk(KRawStreamReader& reader, const tagRawSector& /*sector*/, int64_t& s64Size)
{
    // Signature and logical screen descriptor: u16 width, u16 height, flags and two more bytes.
    uint8_t head[13];
    reader.Read(head, sizeof head);
    const uint16_t width = rawbytes::U16LE(head + 6);
    const uint16_t height = rawbytes::U16LE(head + 8);
    bool bad = width < 8 || height < 8;
    reader.Skip(ColourTableBytes(head[10]));
    // Sub-blocks in one data run: at most eight per pixel row.
    const int64_t runs = static_cast<int64_t>(height) * 8;
    const int64_t limit = m_s64MaxSize;

    int32_t stray = 0;
    for (int32_t block = 0; block < kMaxBlocks && stray < kMaxStrayBytes; ++block) {
        const int64_t q = Position(reader);
        const uint8_t kind = reader.ReadByte();
        if (kind != 0x21 && kind != 0x2C && kind != 0x3B)
            ++stray;
        if (kind == 0x21) {
            if (reader.ReadByte() == 0xF9) {
                reader.Skip(6);  // graphic control: its 5-byte sub-block and the terminator
            } else {
                for (int64_t n = 0;; ++n) {
                    if (n >= runs) {
                        RawTrace("%s.%d(%d).\r\n", "KGIFFileType::ScanThisFileType", 268, static_cast<int>(n));
                        break;
                    }
                    const uint8_t length = reader.ReadByte();
                    if (length == 0)
                        break;
                    reader.Skip(length);
                    if (Position(reader) <= q) {
                        bad = true;
                        break;
                    }
                    if (Position(reader) >= limit)
                        break;
                }
            }
        } else if (kind == 0x2C) {
            uint8_t descriptor[9];
            reader.Read(descriptor, sizeof descriptor);
            reader.Skip(ColourTableBytes(descriptor[8]));
            reader.ReadByte();  // the LZW code size
            for (int64_t n = 0;; ++n) {
                const uint8_t length = reader.ReadByte();
                if (length == 0)
                    break;
                if (n >= runs) {
                    RawTrace("%s.%d(%d).\r\n", "KGIFFileType::ScanThisFileType", 288, static_cast<int>(n));
                    bad = true;
                    break;
                }
                reader.Skip(length);
                if (Position(reader) <= q || Position(reader) > limit) {
                    bad = true;
                    break;
                }
            }
        } else if (kind == 0x3B) {
            // The trailer is the file's last byte.
            s64Size = Position(reader);
            return true;
        }
        if (Position(reader) <= q || bad || Position(reader) >= limit)
            break;
    }
    return false;
}
