/*
 * Finds bookmark pages by their doctype and sizes them by their last closing list tag. FindEnd
 * lets m_Tail look for the marker and uses TextEndsAt to judge each candidate by the four bytes
 * after it. ReadTrail fetches those bytes from the scan buffer or the volume, and serves again to
 * include a closing line end.
 */
#include "plugin/media/kbookmarkfiletype.h"

#include <cstring>
#include <memory>
#include <new>

#include "plugin/core/krawstreamreader.h"
#include "plugin/core/rawbytes.h"

namespace {

constexpr char kDoctype[] = "<!DOCTYPE NETSCAPE-Bookmark-file-1>";
constexpr char kEndMarker[] = "</DL><p>";
constexpr int32_t kEndMarkerLength = 8;

}  // namespace

KBookmarkFileType::KBookmarkFileType() : KEndMarkerFileType({"FireFox Bookmarks File", "html", 0x100000}, 49, 16384)
{
    SetQuickPrefix(0, "<!");   // the doctype, whose letters may be of either case
}

int32_t KBookmarkFileType::Initiate()
{
    // The tail search keeps state between calls, so it is cleared before the base starts.
    m_Tail.Reset();
    return KEndMarkerFileType::Initiate();
}

bool KBookmarkFileType::IsHeader(const tagRawSector& sector)
{
    return rawbytes::EqualNoCase(sector.pData, kDoctype, sizeof kDoctype - 1);
}

bool KBookmarkFileType::ReadTrail(const tagRawSector& sector, int64_t nAt, uint8_t (&trail)[kTrailBytes])
{
    // With 16384 bytes left in the buffer, offset 16380 is still copied directly; 16381 needs the
    // reader.
    if (nAt + kTrailBytes <= sector.s64BytesToBufferEnd) {
        std::memcpy(trail, sector.pData + nAt, kTrailBytes);
    } else {
        // The bytes lie past the scan buffer: read them from the volume.
        std::unique_ptr<KRawStreamReader> reader(
            new (std::nothrow) KRawStreamReader(sector.pBuffer, sector.u64Sector));
        if (!reader)
            return false;
        reader->Seek(static_cast<uint64_t>(nAt));
        reader->Read(trail, kTrailBytes);
    }
    return true;
}

bool KBookmarkFileType::TextEndsAt(const tagRawSector& sector, int64_t nAt)
{
    uint8_t trail[kTrailBytes];
    // Without the following bytes the marker cannot be judged, so it is not accepted as the end.
    if (!ReadTrail(sector, nAt, trail))
        return false;
    for (uint8_t c : trail)
        if (!markup::IsTextByte(c))
            return true;
    // Four text bytes mean that the page goes on, as after the close of an inner list.
    return false;
}

bool KBookmarkFileType::FindEnd(const tagRawSector& sector, int32_t& nEnd)
{
    const int64_t end = m_Tail.FindEnd(
        sector, m_s64StartSector, kEndMarkerLength, '<',
        [](const uint8_t* p) { return std::memcmp(p, kEndMarker, kEndMarkerLength) == 0; },
        [&sector](int64_t at) { return TextEndsAt(sector, at); });
    if (end < 0)
        return false;
    // The line end that closes the marker's line belongs to the file, as every writer ends its last line.
    uint8_t trail[kTrailBytes] = {};
    int64_t lineEnd = 0;
    // If the trail cannot be had, the size stops at the marker. With end at 1000, CR LF gives 1002
    // and a lone LF 1001.
    if (ReadTrail(sector, end, trail))
        lineEnd = trail[0] == '\r' && trail[1] == '\n' ? 2 : (trail[0] == '\n' || trail[0] == '\r' ? 1 : 0);
    nEnd = static_cast<int32_t>(end + lineEnd);
    return true;
}
