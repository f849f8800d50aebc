#include "plugin/media/kmovfiletype.h"

#include "plugin/core/krawstreamreader.h"
#include "plugin/core/rawbytes.h"

namespace {

constexpr uint32_t kSmallestBox = 8;
constexpr uint32_t kLargestBox = 0x40000000;

constexpr uint32_t kFirstBoxTypes[] = {IsoBoxType("pnot"), IsoBoxType("wide"), IsoBoxType("moov")};
constexpr uint32_t kBoxTypes[] = {
    IsoBoxType("free"), IsoBoxType("skip"), IsoBoxType("wide"), IsoBoxType("pnot"), IsoBoxType("moov"),
    IsoBoxType("mdat"), IsoBoxType("ftyp"), IsoBoxType("trak"), IsoBoxType("mdia"), IsoBoxType("stbl"),
    IsoBoxType("cmov"), IsoBoxType("dcom"), IsoBoxType("cmvd"), IsoBoxType("jp2h"), IsoBoxType("PICT"),
};

template <size_t N>
bool OneOf(uint32_t type, const uint32_t (&types)[N])
{
    for (uint32_t t : types)
        if (t == type)
            return true;
    return false;
}

bool SizeInRange(uint32_t size)
{
    return size >= kSmallestBox && size <= kLargestBox;
}

}  // namespace

KMOVFileType::KMOVFileType() : KIsoMediaFileType("QuickTime Movie File", "mov")
{
    SetQuickTest(4, {'p', 'w', 'm', 'f'});   // the first box type: pnot, wide, moov or ftyp
}

bool KMOVFileType::IsHeader(const tagRawSector& sector)
{
    if (!SizeInRange(rawbytes::U32BE(sector.pData)))
        return false;
    const uint32_t type = rawbytes::U32BE(sector.pData + 4);
    if (OneOf(type, kFirstBoxTypes))
        return true;
    return type == IsoBoxType("ftyp") && rawbytes::U32BE(sector.pData + 8) == IsoBoxType("qt  ");
}

bool KMOVFileType::Walk(KRawStreamReader& reader, const tagRawSector& sector, int64_t& s64Size)
{
    return WalkAtoms(reader, sector, s64Size);
}

bool KMOVFileType::WalkAtoms(KRawStreamReader& reader, const tagRawSector& sector, int64_t& s64Size)
{
    m_bThreeBoxes = false;
    // Every box adds at least 8 bytes and at most 1 GiB, so the walk ends and the sum cannot wrap.
    const auto limit = static_cast<uint64_t>(m_s64MaxSize);
    uint64_t position = rawbytes::U32BE(sector.pData);
    const uint32_t firstType = rawbytes::U32BE(sector.pData + 4);
    bool movie = firstType == IsoBoxType("moov");
    bool media = false;
    while (position < limit) {
        uint32_t size = 0;
        uint32_t type = 0;
        if (!ReadBoxHeader(reader, position, size, type) || !SizeInRange(size) || !OneOf(type, kBoxTypes))
            break;
        // After the movie and its media data, a box that runs past the volume's end is no part of the file.
        if (movie && media && !EndsInVolume(sector, position + size))
            break;
        movie = movie || type == IsoBoxType("moov");
        media = media || type == IsoBoxType("mdat");
        position += size;
    }
    s64Size = ClampToVolume(sector, position);
    m_bWalkEndFound = movie && media && position < limit && static_cast<uint64_t>(s64Size) == position;
    return true;
}
