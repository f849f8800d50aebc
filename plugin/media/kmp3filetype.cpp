#include "plugin/media/kmp3filetype.h"

#include <algorithm>
#include <cstring>

#include "plugin/core/krawstreamreader.h"
#include "plugin/core/rawbytes.h"
#include "plugin/core/rawtrace.h"

namespace {

constexpr int64_t kLongestWalk = 0x4000000;   // bytes of frames walked at least, whatever the maximum
constexpr uint32_t kFewestFrames = 512;       // frames of a file that nothing else marks as MPEG audio
constexpr int64_t kSmallestFile = 16384;      // ... and its fewest bytes
constexpr uint32_t kFewestMarkedFrames = 16;  // frames of a file that opens with an ID3 tag or an info frame,
                                              // or with the first frame of a stream
constexpr int64_t kThreshold = 256;
constexpr uint32_t kTagWindow = 65536;        // bytes searched for the first frame after an ID3 tag
constexpr uint64_t kFirstFrameSearch = 128;   // where that search starts when the tag's header is unreadable
constexpr int32_t kTrailingTag = 128;         // an ID3 version 1 tag: "TAG" and 125 bytes

enum : uint32_t { kMpeg25 = 0, kReservedVersion = 1, kMpeg2 = 2, kMpeg1 = 3 };
enum : uint32_t { kReservedLayer = 0, kLayer3 = 1, kLayer2 = 2, kLayer1 = 3 };

// Bit rates in kbit/s for indices 1 to 14.
constexpr int32_t kBitRates[5][14] = {
    {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},   // MPEG-1, layer I
    {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},      // MPEG-1, layer II
    {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},       // MPEG-1, layer III
    {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},      // MPEG-2 and 2.5, layer I
    {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},           // MPEG-2 and 2.5, layers II and III
};

constexpr int32_t kSampleRates[3][3] = {
    {44100, 48000, 32000},   // MPEG-1
    {22050, 24000, 16000},   // MPEG-2
    {11025, 12000, 8000},    // MPEG-2.5
};

// One frame header: the fields that every frame of a file shares, and the frame's length in bytes.
struct tagFrame {
    uint32_t u32Version = 0;
    uint32_t u32Layer = 0;
    uint32_t u32RateIndex = 0;
    int64_t s64Length = 0;

    bool SameStream(const tagFrame& other) const
    {
        return u32Version == other.u32Version && u32Layer == other.u32Layer && u32RateIndex == other.u32RateIndex;
    }
};

// Reads a big-endian frame header: false unless it has the sync bits, a version, a layer, a bit rate (free format
// has none that can be walked) and a sample rate, which a frame after the first may leave to the stream's.
bool ParseFrame(uint32_t u32Header, tagFrame& frame, const tagFrame* pStream = nullptr)
{
    if ((u32Header & 0xFFE00000u) != 0xFFE00000u)
        return false;
    frame.u32Version = (u32Header >> 19) & 3;
    frame.u32Layer = (u32Header >> 17) & 3;
    frame.u32RateIndex = (u32Header >> 10) & 3;
    if (frame.u32RateIndex == 3 && pStream != nullptr)
        frame.u32RateIndex = pStream->u32RateIndex;
    const uint32_t rateIndex = (u32Header >> 12) & 15;
    if (frame.u32Version == kReservedVersion || frame.u32Layer == kReservedLayer || rateIndex == 0 ||
        rateIndex == 15 || frame.u32RateIndex == 3)
        return false;
    const bool mpeg1 = frame.u32Version == kMpeg1;
    const int row = mpeg1 ? (frame.u32Layer == kLayer1 ? 0 : frame.u32Layer == kLayer2 ? 1 : 2)
                          : (frame.u32Layer == kLayer1 ? 3 : 4);
    const int64_t bitRate = kBitRates[row][rateIndex - 1];
    const int64_t rate = kSampleRates[mpeg1 ? 0 : frame.u32Version == kMpeg2 ? 1 : 2][frame.u32RateIndex];
    const int64_t padding = (u32Header >> 9) & 1;
    // Samples per frame: 384 in layer I, 1152 in layer II and in MPEG-1 layer III, 576 in the other layer III.
    if (frame.u32Layer == kLayer1)
        frame.s64Length = (12000 * bitRate / rate + padding) * 4;
    else if (frame.u32Layer == kLayer3 && !mpeg1)
        frame.s64Length = 72000 * bitRate / rate + padding;
    else
        frame.s64Length = 144000 * bitRate / rate + padding;
    return true;
}

// A layer III frame sync at a sector's start: MPEG-1, 2 or 2.5, with or without a checksum.
bool IsFrameSync(const uint8_t* p)
{
    return p[0] == 0xFF && (p[1] == 0xFB || p[1] == 0xFA || p[1] == 0xF3 || p[1] == 0xF2 || p[1] == 0xE3 ||
                            p[1] == 0xE2);
}

// Whether a layer III frame whose side information begins with these bytes can be a stream's first frame: its main
// data begins in the frame itself (the back pointer at the side information's start is 0), since no frame before it
// holds any. Inside a stream the pointer is rarely 0 at a sector's start, as frames lend their spare bytes on.
bool OpensStream(uint32_t u32Header, const tagFrame& frame, const uint8_t* pAfterHeader)
{
    if (frame.u32Layer != kLayer3)
        return false;
    const uint8_t* side = pAfterHeader + (((u32Header >> 16) & 1) == 0 ? 2 : 0);   // past the checksum, if any
    const uint32_t back = frame.u32Version == kMpeg1 ? (uint32_t{side[0]} << 1) | (side[1] >> 7) : side[0];
    return back == 0;
}

// The MPEG-1 layer III sync that an ID3 tag's unreadable header is searched past for.
bool IsMpeg1Sync(const uint8_t* p)
{
    return p[0] == 0xFF && (p[1] == 0xFB || p[1] == 0xFA);
}

bool IsTagStart(const uint8_t* p)
{
    return p[0] == 'I' && p[1] == 'D' && p[2] == '3';
}

// The bytes an ID3 version 2 tag takes from its start, footer included; 0 when the header is not a sound one.
int64_t Id3v2Length(const uint8_t* p, int64_t s64Length)
{
    if (s64Length < 10 || !IsTagStart(p) || p[3] < 2 || p[3] > 4 || p[4] == 0xFF)
        return 0;
    int64_t size = 0;
    for (int i = 6; i < 10; ++i) {
        if (p[i] >= 0x80)
            return 0;
        size = (size << 7) | p[i];
    }
    const bool footer = p[3] == 4 && (p[5] & 0x10) != 0;
    return 10 + size + (footer ? 10 : 0);
}

// The first offset k from 0 to nLastStart at which match(p + k) holds, over nWindow bytes read from u64Offset;
// -1 when there is none, false when a read fails. match looks at nLength bytes.
template <class Match>
bool FindInStream(KRawStreamReader& reader, uint64_t u64Offset, uint32_t nWindow, int32_t nLength,
                  int64_t nLastStart, Match match, int64_t& found)
{
    constexpr int32_t kChunk = 4096;
    uint8_t chunk[kChunk + 8];
    found = -1;
    reader.Seek(u64Offset);
    const bool clean = !reader.HadReadError();
    int32_t carried = 0;   // bytes of the previous chunk kept in front of this one
    bool ok = true;
    for (uint32_t done = 0; done < nWindow;) {
        const uint32_t n = std::min<uint32_t>(kChunk, nWindow - done);
        ok = reader.Read(chunk + carried, n) && ok;
        const int32_t have = carried + static_cast<int32_t>(n);
        const int64_t base = static_cast<int64_t>(done) - carried;   // window offset of chunk[0]
        for (int32_t k = 0; k + nLength <= have; ++k) {
            if (base + k > nLastStart)
                break;
            if (match(chunk + k)) {
                found = base + k;
                return ok && clean && !reader.HadReadError();
            }
        }
        carried = std::min(have, nLength - 1);
        std::memmove(chunk, chunk + have - carried, static_cast<size_t>(carried));
        done += n;
    }
    return ok && clean && !reader.HadReadError();
}

}  // namespace

KMP3FileType::KMP3FileType() : KWalkFileType({"MPEG Audio Layer 3", "mp3", 0x40000000}, 3, kThreshold)
{
    SetQuickTest(0, {'I', 0xFF});   // a tag ("ID3") or a frame sync
}

int32_t KMP3FileType::Initiate()
{
    m_bHaveLast = false;
    m_u64LastFirst = 0;
    m_u64LastEnd = 0;
    return KWalkFileType::Initiate();
}

bool KMP3FileType::IsFrameStart(const uint8_t* pData, int64_t s64Length)
{
    return pData != nullptr && s64Length >= 3 && (IsTagStart(pData) || IsFrameSync(pData));
}

bool KMP3FileType::IsHeader(const tagRawSector& sector)
{
    if (!IsFrameStart(sector.pData, sector.nBytes))
        return false;
    // A frame header inside the file reported last starts nothing.
    return !(m_bHaveLast && sector.u64Sector > m_u64LastFirst && sector.u64Sector < m_u64LastEnd);
}

bool KMP3FileType::Walk(KRawStreamReader& reader, const tagRawSector& sector, int64_t& s64Size)
{
    // Where the frames begin: after an ID3 tag, at the first layer III frame header from the tag's stated end (a
    // tag whose header cannot be read is searched past from offset 128), else at the sector's start.
    int64_t position = 0;
    bool marked = false;   // an ID3 tag or an info frame says what the file is, or its first frame opens a stream
    if (IsTagStart(sector.pData)) {
        const int64_t tag = Id3v2Length(sector.pData, sector.nBytes);
        const uint64_t from = tag > 0 ? static_cast<uint64_t>(tag) : kFirstFrameSearch;
        int64_t first = -1;
        auto isFrame = [](const uint8_t* p) {
            tagFrame frame;
            return ParseFrame(rawbytes::U32BE(p), frame) && frame.u32Layer == kLayer3;
        };
        if (tag > 0)
            FindInStream(reader, from, kTagWindow, 4, kTagWindow - 4, isFrame, first);
        else
            FindInStream(reader, from, kTagWindow, 2, kTagWindow - 3, IsMpeg1Sync, first);
        if (first < 0 || (tag == 0 && first == 0))
            return false;
        position = static_cast<int64_t>(from) + first;
        marked = tag > 0;
    }

    // The frames: every one of the first frame's version, layer and sample rate.
    // At least 64 MiB of frames are walked, further when the maximum allows; the report is cut to the maximum.
    const int64_t limit = m_s64MaxSize > kLongestWalk ? m_s64MaxSize : kLongestWalk;
    uint32_t frames = 0;
    tagFrame stream;
    reader.Seek(static_cast<uint64_t>(position));
    while (position < limit) {
        uint8_t bytes[4];
        if (!reader.Read(bytes, sizeof bytes))
            break;
        tagFrame frame;
        if (!ParseFrame(rawbytes::U32BE(bytes), frame, frames > 0 ? &stream : nullptr) ||
            (frames > 0 && !frame.SameStream(stream)))
            break;
        if (frames == 0) {
            stream = frame;
            // An info frame (the encoder's header in the first frame) marks the file, and so does a first frame
            // that begins a stream, as an encoder writes it at a file's start without an info frame or a tag.
            uint8_t head[40];
            if (reader.Read(head, sizeof head)) {
                for (size_t k = 0; k + 4 <= sizeof head && !marked; ++k)
                    marked = std::memcmp(head + k, "Xing", 4) == 0 || std::memcmp(head + k, "Info", 4) == 0 ||
                             std::memcmp(head + k, "VBRI", 4) == 0;
                marked = marked || (!reader.HadReadError() && OpensStream(rawbytes::U32BE(bytes), frame, head));
            }
        }
        position += frame.s64Length;
        ++frames;
        reader.Seek(static_cast<uint64_t>(position));
    }
    if (frames < (marked ? kFewestMarkedFrames : kFewestFrames) || (!marked && position < kSmallestFile))
        return false;
    const int64_t framesEnd = position;

    // An ID3 version 1 tag right after the last frame belongs to the file.
    uint8_t trailer[3];
    reader.Seek(static_cast<uint64_t>(position));
    if (reader.Read(trailer, sizeof trailer) && std::memcmp(trailer, "TAG", 3) == 0)
        position += kTrailingTag;

    // The end kept is two sectors before the last one the frames reach (none past the start for a short file).
    const int64_t bytes = sector.nBytes;
    const auto sectors = static_cast<uint64_t>((framesEnd + bytes - 1) / bytes);
    m_bHaveLast = true;
    m_u64LastFirst = sector.u64Sector;
    m_u64LastEnd = sectors > 2 ? sector.u64Sector + (sectors - 2) : sector.u64Sector;
    if (m_u64LastEnd < m_u64LastFirst)
        m_u64LastEnd = UINT64_MAX;   // the sum wrapped: the file runs to the end of the sector numbers
    RawTrace("FileSize:%u, frames=%u.\r\n", static_cast<uint32_t>(position), frames);
    s64Size = position;
    return true;
}
