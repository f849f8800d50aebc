#include "plugin/media/kisomediafiletype.h"

#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "plugin/core/krawstreamreader.h"
#include "plugin/core/rawbytes.h"

namespace {

constexpr uint32_t kSmallestFileTypeBox = 16;    // size, type, major brand and minor version
constexpr uint32_t kLargestFileTypeBox = 256;    // 58 compatible brands
constexpr int32_t kMostTopLevelBoxes = 1 << 16;
constexpr uint64_t kLongestFile = uint64_t{1} << 42;

// A top-level box type: four printable ASCII characters.
bool IsBoxName(uint32_t u32Type)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t c = (u32Type >> shift) & 0xFF;
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

// The boxes that a real file has at top level after its movie and media boxes: free space, user data and
// metadata, fragments and their indexes, segment types and progressive-download hints, and more media data.
constexpr uint32_t kTrailingBoxTypes[] = {
    IsoBoxType("mdat"), IsoBoxType("free"), IsoBoxType("skip"), IsoBoxType("wide"), IsoBoxType("udta"),
    IsoBoxType("meta"), IsoBoxType("uuid"), IsoBoxType("moof"), IsoBoxType("mfra"), IsoBoxType("sidx"),
    IsoBoxType("ssix"), IsoBoxType("styp"), IsoBoxType("pdin"), IsoBoxType("prft"), IsoBoxType("emsg"),
    IsoBoxType("junk"), IsoBoxType("pnot"), IsoBoxType("PICT"), IsoBoxType("Xtra"),
};

bool IsTrailingBoxType(uint32_t u32Type)
{
    for (uint32_t t : kTrailingBoxTypes)
        if (t == u32Type)
            return true;
    return false;
}

}  // namespace

KIsoMediaFileType::KIsoMediaFileType(const char* pszName, const char* pszExtension)
    : KWalkFileType({pszName, pszExtension, 0x7FFFFFFF}, kMinBytesPerSector, kThreshold)
{
}

bool KIsoMediaFileType::ReadBoxHeader(KRawStreamReader& reader, uint64_t u64Offset, uint32_t& u32Size,
                                      uint32_t& u32Type)
{
    uint8_t header[8];
    reader.Seek(u64Offset);
    if (!reader.Read(header, sizeof header) || reader.HadReadError())
        return false;
    u32Size = rawbytes::U32BE(header);
    u32Type = rawbytes::U32BE(header + 4);
    return true;
}

bool KIsoMediaFileType::EndsInVolume(const tagRawSector& sector, uint64_t u64End)
{
    if (u64End == 0 || u64End <= static_cast<uint64_t>(sector.s64BytesToBufferEnd))
        return true;
    const uint64_t bytes = static_cast<uint64_t>(sector.nBytes);
    IVolumeIO* volume = sector.pBuffer->pVolume;
    if (volume == nullptr || bytes > KRawStreamReader::kCacheSize)
        return false;
    const uint64_t last = (u64End - 1) / bytes;
    if (last > UINT64_MAX - sector.u64Sector)
        return false;
    std::unique_ptr<uint8_t[]> probe(new (std::nothrow) uint8_t[bytes]);
    return probe && volume->ReadSectors(sector.u64Sector + last, probe.get(), 1) == 0;
}

int64_t KIsoMediaFileType::ClampToVolume(const tagRawSector& sector, uint64_t u64Size)
{
    constexpr uint64_t kLargest = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    const int64_t size = static_cast<int64_t>(u64Size > kLargest ? kLargest : u64Size);
    if (size <= sector.s64BytesToBufferEnd)
        return size;
    // Sectors counted from the file's first one: the buffer holds 0 to inBuffer - 1, the file ends in last.
    const uint64_t bytes = static_cast<uint64_t>(sector.nBytes);
    const uint64_t inBuffer = static_cast<uint64_t>(sector.s64BytesToBufferEnd) / bytes;
    IVolumeIO* volume = sector.pBuffer->pVolume;
    const auto bufferEnd = static_cast<int64_t>(inBuffer * bytes);
    if (volume == nullptr || bytes > KRawStreamReader::kCacheSize)
        return bufferEnd;   // nothing past the buffer can be read
    std::unique_ptr<uint8_t[]> probe(new (std::nothrow) uint8_t[bytes]);
    if (!probe)
        return size;   // cannot tell where the volume ends: the walked size stands
    auto readable = [&](uint64_t relative) {
        return volume->ReadSectors(sector.u64Sector + relative, probe.get(), 1) == 0;
    };
    uint64_t unreadable = (static_cast<uint64_t>(size) - 1) / bytes;
    if (readable(unreadable))
        return size;
    uint64_t known = inBuffer - 1;
    while (unreadable - known > 1) {
        const uint64_t middle = known + (unreadable - known) / 2;
        if (readable(middle))
            known = middle;
        else
            unreadable = middle;
    }
    return static_cast<int64_t>((known + 1) * bytes);
}

void KIsoMediaFileType::ReportWalk(IRawFileArray* pHits, int64_t s64Size)
{
    if (s64Size < m_s64Threshold || pHits == nullptr)
        return;
    if (!m_bThreeBoxes && !m_bWalkedToEnd) {
        Report(pHits, s64Size, m_bWalkEndFound);
        return;
    }
    AddHit(pHits, tagRawFileHit{m_s64StartSector, static_cast<uint64_t>(s64Size)}, m_bWalkEndFound);
}

bool KIsoBrandFileType::IsHeader(const tagRawSector& sector)
{
    // Every accepted box is an "ftyp" box: one fixed test keeps the table out of almost every sector.
    if (sector.nBytes < 16 || std::memcmp(sector.pData + 4, "ftyp", 4) != 0)
        return false;
    for (int32_t i = 0; i < m_nBoxes; ++i) {
        const tagIsoFileTypeBox& box = m_pBoxes[i];
        const auto length = static_cast<size_t>(box.nLength);
        if (box.nLength <= sector.nBytes && std::memcmp(sector.pData, box.pBytes, length) == 0) {
            m_nFileTypeLength = box.nLength;
            m_bFixedBox = true;
            return true;
        }
    }
    // Any other file-type box: major brand, minor version and whole compatible brands, within the sector.
    const uint32_t length = rawbytes::U32BE(sector.pData);
    if (length < kSmallestFileTypeBox || length > kLargestFileTypeBox || length % 4 != 0 ||
        static_cast<int64_t>(length) > sector.nBytes || !IsBrand(rawbytes::U32BE(sector.pData + 8)))
        return false;
    m_nFileTypeLength = static_cast<int32_t>(length);
    m_bFixedBox = false;
    return true;
}

bool KIsoBrandFileType::IsBrand(uint32_t u32Brand) const
{
    for (int32_t i = 0; i < m_nBrands; ++i)
        if (m_pBrands[i] == u32Brand)
            return true;
    return false;
}

bool KIsoBrandFileType::IsBoxType(uint32_t u32Type) const
{
    for (int32_t i = 0; i < m_nTypes; ++i)
        if (m_pTypes[i] == u32Type)
            return true;
    return false;
}

bool KIsoBrandFileType::Walk(KRawStreamReader& reader, const tagRawSector& sector, int64_t& s64Size)
{
    m_bThreeBoxes = false;
    m_bWalkedToEnd = false;
    if (WalkToEnd(reader, sector, s64Size))
        return true;
    return m_bFixedBox && WalkAtoms(reader, sector, s64Size);
}

bool KIsoBrandFileType::WalkToEnd(KRawStreamReader& reader, const tagRawSector& sector, int64_t& s64Size)
{
    uint64_t position = static_cast<uint64_t>(m_nFileTypeLength);
    bool movie = false;
    bool media = false;
    for (int32_t boxes = 0; boxes < kMostTopLevelBoxes; ++boxes) {
        uint32_t size32 = 0;
        uint32_t type = 0;
        if (!ReadBoxHeader(reader, position, size32, type) || !IsBoxName(type))
            break;
        // Once the movie and its media data are there, only a box that a real file has at top level, and that
        // ends inside the volume, belongs to the file: any other bytes that follow are no longer its own.
        const bool trailing = movie && media;
        if (trailing && !IsTrailingBoxType(type))
            break;
        uint64_t size = size32;
        if (size32 == 1) {
            uint8_t large[8];
            if (!reader.Read(large, sizeof large) || reader.HadReadError())
                break;
            size = rawbytes::U64BE(large);
            if (size < 16)
                break;
        } else if (size32 == 0) {
            // The media data runs to the end of the volume: the file is sized as at most the type allows.
            if (!movie || type != IsoBoxType("mdat"))
                break;
            const auto most = static_cast<uint64_t>(m_s64MaxSize);
            s64Size = ClampToVolume(sector, position + 8 > most ? position + 8 : most);
            m_bWalkEndFound = false;   // the size is the volume's or the maximum, not the file's
            return true;
        } else if (size32 < 8) {
            break;
        }
        if (size > kLongestFile - position || (trailing && !EndsInVolume(sector, position + size)))
            break;
        movie = movie || type == IsoBoxType("moov");
        media = media || type == IsoBoxType("mdat");
        position += size;
    }
    if (!movie)
        return false;
    m_bWalkedToEnd = true;
    s64Size = ClampToVolume(sector, position);
    // The walk ended on a sound boundary when it saw the media data and the volume held every box.
    m_bWalkEndFound = media && static_cast<uint64_t>(s64Size) == position;
    return true;
}

bool KIsoBrandFileType::WalkAtoms(KRawStreamReader& reader, const tagRawSector& sector, int64_t& s64Size)
{
    constexpr int kMostBoxes = 3;
    m_bWalkedToEnd = false;
    uint64_t position = static_cast<uint64_t>(m_nFileTypeLength);
    int boxes = 0;
    while (boxes < kMostBoxes) {
        uint32_t size = 0;
        uint32_t type = 0;
        if (!ReadBoxHeader(reader, position, size, type) || !IsBoxType(type))
            break;
        position += size;   // at most three sizes below 4 GiB each: no overflow
        ++boxes;
    }
    if (boxes == 0)
        return false;
    m_bThreeBoxes = boxes == kMostBoxes;
    s64Size = ClampToVolume(sector, position);
    m_bWalkEndFound = false;   // a few boxes without a movie: where the file ends is a guess
    return true;
}
