#include "plugin/media/kmp3filetype.h"

#include <algorithm>
#include <cstring>

#include "plugin/core/krawstreamreader.h"
#include "plugin/core/rawbytes.h"
#include "plugin/core/rawtrace.h"

namespace {

constexpr int64_t kLongestWalk = 0x4000000;   // bytes of frames walked at most
constexpr uint32_t kMostFrames = 30000;
constexpr uint32_t kFewestFrames = 512;
constexpr int64_t kSmallestFile = 16384;
constexpr int64_t kSlack = 4096;              // added to the walked size: room for a tag after the frames
constexpr uint32_t kTagWindow = 65536;        // bytes searched for the first frame after an ID3 tag, or for a tag
constexpr uint64_t kFirstFrameSearch = 128;   // an ID3 tag's search for the first frame starts here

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

int32_t BitRate(uint32_t version, uint32_t layer, uint32_t index)
{
    if (index == 0)
        return 0;
    if (index == 15)
        return -1;
    if (layer == kReservedLayer)
        return 0;
    int row = 0;
    if (version == kMpeg1)
        row = layer == kLayer1 ? 0 : layer == kLayer2 ? 1 : 2;
    else
        row = layer == kLayer1 ? 3 : 4;
    return kBitRates[row][index - 1];
}

// The sample rate for the index, or 0 when the frame names none.
int32_t SampleRate(uint32_t version, uint32_t index)
{
    if (index == 3 || version == kReservedVersion)
        return 0;
    const int row = version == kMpeg1 ? 0 : version == kMpeg2 ? 1 : 2;
    return kSampleRates[row][index];
}

bool IsFrameSync(const uint8_t* p)
{
    return p[0] == 0xFF && (p[1] == 0xFB || p[1] == 0xFA);
}

bool IsTagStart(const uint8_t* p)
{
    return p[0] == 'I' && p[1] == 'D' && p[2] == '3';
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

KMP3FileType::KMP3FileType() : KWalkFileType({"MPEG Audio Layer 3", "mp3", 0x4000000}, 3, kSmallestFile)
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
    const bool tagged = IsTagStart(sector.pData);
    int64_t position = 0;
    if (tagged) {
        int64_t first = -1;
        FindInStream(reader, kFirstFrameSearch, kTagWindow, 2, kTagWindow - 3, IsFrameSync, first);
        if (first <= 0)
            return false;
        position = static_cast<int64_t>(kFirstFrameSearch) + first;
    }

    // The frames. Version and layer come from the first frame; a frame without a sample rate keeps the last one.
    uint32_t frames = 0;
    uint32_t version = 0;
    uint32_t layer = 0;
    int32_t rate = 0;
    reader.Seek(static_cast<uint64_t>(position));
    while (position < kLongestWalk && frames < kMostFrames) {
        uint8_t bytes[4];
        reader.Read(bytes, sizeof bytes);
        const uint32_t header = rawbytes::U32BE(bytes);
        if ((header & 0xFFE00000u) != 0xFFE00000u)
            break;
        if (frames == 0) {
            version = (header >> 19) & 3;
            layer = (header >> 17) & 3;
        }
        const int32_t frameRate = SampleRate(version, (header >> 10) & 3);
        if (frameRate != 0)
            rate = frameRate;
        if (rate == 0)
            break;
        const int64_t bitRate = BitRate(version, layer, (header >> 12) & 15);
        const int64_t padding = (header >> 9) & 1;
        const int64_t length =
            layer == kLayer1 ? (12000 * bitRate / rate + padding) * 4 : 144000 * bitRate / rate + padding;
        // A frame shorter than its own header ends the walk and adds nothing.
        if (length < 4)
            break;
        position += length;
        ++frames;
        reader.Skip(length - 4);
    }
    if (frames < kFewestFrames)
        return false;

    // A tag after the frames of an untagged file.
    int64_t trailer = 0;
    if (!tagged) {
        int64_t at = -1;
        if (FindInStream(reader, static_cast<uint64_t>(position), kTagWindow, 3, kTagWindow - 4, IsTagStart, at) &&
            at >= 0) {
            trailer = at + 128;
            position += trailer;
        }
    }
    if (position < kSmallestFile)
        return false;
    // The end kept is two sectors before the last one the frames reach (none past the start for a short file).
    const int64_t bytes = sector.nBytes;
    const auto sectors = static_cast<uint64_t>((position - trailer + bytes - 1) / bytes);
    m_bHaveLast = true;
    m_u64LastFirst = sector.u64Sector;
    m_u64LastEnd = sectors > 2 ? sector.u64Sector + (sectors - 2) : sector.u64Sector;
    if (m_u64LastEnd < m_u64LastFirst)
        m_u64LastEnd = UINT64_MAX;   // the sum wrapped: the file runs to the end of the sector numbers
    RawTrace("FileSize:%u, frames=%u.\r\n", static_cast<uint32_t>(position), frames);
    s64Size = position + kSlack;
    return true;
}
