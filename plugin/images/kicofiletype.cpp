#include "plugin/images/kicofiletype.h"

#include <cstring>
#include <memory>
#include <new>

#include "plugin/core/krawstreamreader.h"
#include "plugin/core/rawbytes.h"

namespace {

constexpr int32_t kEntryBytes = 16;
constexpr int32_t kFirstEntry = 6;
constexpr int32_t kMaxImages = 127;

// Where the images lie: the sum of their byte counts, and the end of the one that ends last.
struct tagIconImages {
    int64_t s64Bytes = 0;
    int64_t s64End = 0;
    bool bAfterDirectory = true;  // every image starts past the directory
    bool bLarge = false;          // an entry of 128 pixels or more on a side
    bool bSound = true;           // every entry's other fields are those a writer of today's icons gives
    uint32_t offsets[kMaxImages] = {};
};

// Adds entry i of the directory.
void AddEntry(const uint8_t* entry, int32_t i, int64_t directoryEnd, tagIconImages& images)
{
    if (!KICOFileType::IsSmallSide(entry[0]) || !KICOFileType::IsSmallSide(entry[1]))
        images.bLarge = true;
    // Reserved byte 0, one colour plane (or none stated), a bit count a bitmap has (or none stated), and room for
    // an image header.
    const uint16_t planes = rawbytes::U16LE(entry + 4);
    const uint16_t bits = rawbytes::U16LE(entry + 6);
    const int64_t bytes = rawbytes::U32LE(entry + 8);
    const uint32_t offset = rawbytes::U32LE(entry + 12);
    const bool knownBits = bits == 0 || bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 ||
                           bits == 24 || bits == 32;
    if (entry[3] != 0 || planes > 1 || !knownBits || bytes < KICOFileType::kSmallestImage)
        images.bSound = false;
    images.s64Bytes += bytes;
    if (offset < directoryEnd)
        images.bAfterDirectory = false;
    if (offset + bytes > images.s64End)
        images.s64End = offset + bytes;
    images.offsets[i] = offset;
}

}  // namespace

KICOFileType::KICOFileType() : KLengthFieldFileType({"Icon file", "ico", 0x100000}, 512, 128)
{
    SetQuickPrefix(0, "\0\0\1\0");   // reserved, type 1
}

bool KICOFileType::IsImageStart(const uint8_t* p)
{
    static constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return rawbytes::U32LE(p) == 40 || std::memcmp(p, kPng, sizeof kPng) == 0;
}

bool KICOFileType::HasImageAt(const tagRawSector& sector, uint64_t u64Offset)
{
    uint8_t start[8];
    if (u64Offset + sizeof start <= static_cast<uint64_t>(sector.s64BytesToBufferEnd))
        return IsImageStart(sector.pData + u64Offset);
    std::unique_ptr<KRawStreamReader> reader(new (std::nothrow) KRawStreamReader(sector.pBuffer, sector.u64Sector));
    return reader && reader->Seek(u64Offset) && reader->Read(start, sizeof start) && !reader->HadReadError() &&
           IsImageStart(start);
}

bool KICOFileType::IsHeader(const tagRawSector& sector, uint32_t& u32Length)
{
    const uint8_t* p = sector.pData;
    const int32_t count = p[4];
    if (rawbytes::U32LE(p) != 0x00010000 || count < 1 || count > kMaxImages)
        return false;
    const int64_t directoryEnd = kFirstEntry + int64_t{kEntryBytes} * count;
    tagIconImages images;
    // Entries that lie in the sector are read there; a directory that runs on past it (more than 31 entries in a
    // 512-byte sector) is read on through the volume, never past the buffer's data.
    const int32_t inSector = (sector.nBytes - kFirstEntry) / kEntryBytes;
    const int32_t here = count < inSector ? count : inSector;
    for (int32_t i = 0; i < here; ++i)
        AddEntry(p + kFirstEntry + kEntryBytes * i, i, directoryEnd, images);
    if (here < count) {
        std::unique_ptr<KRawStreamReader> reader(new (std::nothrow) KRawStreamReader(sector.pBuffer, sector.u64Sector));
        if (!reader)
            return false;
        reader->Seek(static_cast<uint64_t>(kFirstEntry + kEntryBytes * here));
        for (int32_t i = here; i < count; ++i) {
            uint8_t entry[kEntryBytes];
            if (!reader->Read(entry, kEntryBytes) || reader->HadReadError())
                return false;
            AddEntry(entry, i, directoryEnd, images);
        }
    }
    // Icons of old have sides of 1 to 127 pixels. An entry of 128 or 256 pixels (width or height byte 128 and up,
    // or 0), as icons are written today, is taken only when every entry is sound, every image lies past the
    // directory and begins there with a bitmap's info header or a PNG file: a zero or random byte in place of a
    // side is then no reason to take the sector for an icon.
    if (images.bLarge) {
        if (!images.bSound || !images.bAfterDirectory)
            return false;
        for (int32_t i = 0; i < count; ++i)
            if (!HasImageAt(sector, images.offsets[i]))
                return false;
    }
    // The file ends where its last image ends, as the directory places them. A directory that places an image
    // inside itself places nothing: then the images and 22 bytes for each of them (the directory's 6-byte header
    // counted with every entry) make the length.
    const int64_t bytes = images.bAfterDirectory ? images.s64End : images.s64Bytes + 22LL * count;
    u32Length = bytes > INT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
    return true;
}
