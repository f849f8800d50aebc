#include "plugin/images/kicofiletype.h"

#include <memory>
#include <new>

#include "plugin/core/krawstreamreader.h"
#include "plugin/core/rawbytes.h"

namespace {

constexpr int32_t kEntryBytes = 16;
constexpr int32_t kFirstEntry = 6;
constexpr int32_t kMaxImages = 127;

bool InIconRange(uint8_t value)
{
    return value >= 1 && value <= 127;
}

// Where the images lie: the sum of their byte counts, and the end of the one that ends last.
struct tagIconImages {
    int64_t s64Bytes = 0;
    int64_t s64End = 0;
    bool bAfterDirectory = true;  // every image starts past the directory
};

// Adds one directory entry: false when its width or height is out of range.
bool AddEntry(const uint8_t* entry, int64_t directoryEnd, tagIconImages& images)
{
    if (!InIconRange(entry[0]) || !InIconRange(entry[1]))
        return false;
    const int64_t bytes = rawbytes::U32LE(entry + 8);
    const int64_t offset = rawbytes::U32LE(entry + 12);
    images.s64Bytes += bytes;
    if (offset < directoryEnd)
        images.bAfterDirectory = false;
    if (offset + bytes > images.s64End)
        images.s64End = offset + bytes;
    return true;
}

}  // namespace

KICOFileType::KICOFileType() : KLengthFieldFileType({"Icon file", "ico", 0x100000}, 512, 128)
{
    SetQuickPrefix(0, "\0\0\1\0");   // reserved, type 1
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
        if (!AddEntry(p + kFirstEntry + kEntryBytes * i, directoryEnd, images))
            return false;
    if (here < count) {
        std::unique_ptr<KRawStreamReader> reader(new (std::nothrow) KRawStreamReader(sector.pBuffer, sector.u64Sector));
        if (!reader)
            return false;
        reader->Seek(static_cast<uint64_t>(kFirstEntry + kEntryBytes * here));
        for (int32_t i = here; i < count; ++i) {
            uint8_t entry[kEntryBytes];
            if (!reader->Read(entry, kEntryBytes) || reader->HadReadError() || !AddEntry(entry, directoryEnd, images))
                return false;
        }
    }
    // The file ends where its last image ends, as the directory places them. A directory that places an image
    // inside itself places nothing: then the images and 22 bytes for each of them (the directory's 6-byte header
    // counted with every entry) make the length.
    const int64_t bytes = images.bAfterDirectory ? images.s64End : images.s64Bytes + 22LL * count;
    u32Length = bytes > INT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
    return true;
}
