#include "plugin/images/kpcxfiletype.h"

#include <algorithm>
#include <memory>
#include <new>

#include "plugin/core/krawstreamreader.h"
#include "plugin/core/rawbytes.h"

namespace {

const uint8_t kEnd[8] = {0xFC, 0xFC, 0xCC, 0xFC, 0xFC, 0xDC, 0xFC, 0xFC};
// The header's reserved filler: bytes 74 to 127.
constexpr int32_t kFillerStart = 74;
constexpr int32_t kHeaderBytes = 128;
// The 256-colour palette after the image data: its mark 0x0C and 256 RGB triples.
constexpr uint8_t kPaletteMark = 0x0C;
constexpr int64_t kPaletteBytes = 769;
// Bytes of encoded data read at a time, and at most: the lines are read ahead through the volume at once, so a
// header that only looks like one costs no more reading than this; a larger file is sized by its end marker.
constexpr uint32_t kChunk = 4096;
constexpr int64_t kMaxDecoded = 0x4000000;

// The decoded bytes that the header announces: every plane of every line, each line of its stated length. 0 when
// the header's fields cannot describe an image (then the file is sized by its end marker instead).
int64_t DecodedBytes(const uint8_t* p)
{
    const int32_t bitsPerPixel = p[3];
    const int32_t planes = p[65];
    const int64_t xMin = rawbytes::U16LE(p + 4);
    const int64_t yMin = rawbytes::U16LE(p + 6);
    const int64_t xMax = rawbytes::U16LE(p + 8);
    const int64_t yMax = rawbytes::U16LE(p + 10);
    const int64_t lineBytes = rawbytes::U16LE(p + 66);
    if ((bitsPerPixel != 1 && bitsPerPixel != 2 && bitsPerPixel != 4 && bitsPerPixel != 8) || planes < 1 ||
        planes > 4 || xMax < xMin || yMax < yMin || lineBytes * 8 < (xMax - xMin + 1) * bitsPerPixel)
        return 0;
    return (yMax - yMin + 1) * planes * lineBytes;
}

}  // namespace

KPCXFileType::KPCXFileType()
    : KEndMarkerFileType({"Paintbrush file", "pcx", 0x7F000000}, kHeaderBytes, 256), m_End(kEnd, 8, 0)
{
    SetQuickTest(0, {0x0A});   // the manufacturer byte
    SetQuickPrefix(2, "\1");   // run-length encoding
}

bool KPCXFileType::IsHeader(const tagRawSector& sector)
{
    const uint8_t* p = sector.pData;
    if (p[0] != 0x0A || (p[1] != 0 && (p[1] < 2 || p[1] > 5)) || p[2] != 1)
        return false;
    for (int32_t i = kFillerStart; i < kHeaderBytes; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

int64_t KPCXFileType::SizeFromHeader(const tagRawSector& sector)
{
    const uint8_t* p = sector.pData;
    const int64_t decoded = DecodedBytes(p);
    if (decoded == 0)
        return 0;
    std::unique_ptr<KRawStreamReader> reader(new (std::nothrow) KRawStreamReader(sector.pBuffer, sector.u64Sector));
    if (!reader)
        return 0;
    // Run-length lines: a byte with its two high bits set repeats the byte after it (its low six bits times), any
    // other byte stands for itself. Only the counts matter here, so a repeated byte is passed over unread. Runs
    // may cross lines; the data ends with the run that completes the last line. Every encoded byte moves on, so
    // the type's maximum (or the read limit) bounds the bytes read.
    const int64_t limit = std::min(m_s64MaxSize, kMaxDecoded);
    reader->Seek(kHeaderBytes);
    int64_t done = 0;
    int64_t position = kHeaderBytes;
    bool skipNext = false;
    uint8_t chunk[kChunk];
    while (done < decoded) {
        if (position >= limit || !reader->Read(chunk, kChunk))
            return 0;
        // Only the bytes before a sector that could not be read are the file's.
        const int64_t valid = std::clamp<int64_t>(reader->ReadErrorAt() - position, 0, kChunk);
        int64_t i = 0;
        for (; i < valid && done < decoded; ++i) {
            if (skipNext) {
                skipNext = false;
                continue;
            }
            const uint8_t c = chunk[i];
            if ((c & 0xC0) == 0xC0) {
                done += c & 0x3F;
                skipNext = true;
            } else {
                ++done;
            }
        }
        position += i;
        if (done < decoded && valid < kChunk)
            return 0;
    }
    // The value byte of the last run is still the data's.
    if (skipNext)
        ++position;
    // An 8-bit single-plane image of version 5 may carry its palette of 256 colours right after the data.
    if (p[1] == 5 && p[3] == 8 && p[65] == 1) {
        uint8_t mark = 0;
        reader->Seek(static_cast<uint64_t>(position));
        if (reader->Read(&mark, 1) && reader->ReadErrorAt() > position && mark == kPaletteMark)
            position += kPaletteBytes;
    }
    return position;
}

bool KPCXFileType::FindEnd(const tagRawSector& sector, int32_t& nEnd)
{
    return m_End.Find(sector, m_s64StartSector, nEnd);
}
