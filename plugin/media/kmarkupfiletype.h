// What the markup and text types share: the text bytes and blanks of their rules, the search for an end marker in
// the sectors of an open file (which also finds a marker that runs across two sectors or two scan buffers), and
// the base of the HTML and XML types.
#pragma once

#include <cstdint>
#include <cstring>

#include "plugin/core/krawschemes.h"
#include "plugin/core/rawbytes.h"

namespace markup {

// TAB, LF, CR and the bytes 0x20 to 0x7F.
inline bool IsTextByte(uint32_t c)
{
    return (c >= 0x20 && c <= 0x7F) || c == '\t' || c == '\n' || c == '\r';
}

// How many bytes from p on, at most n, are text bytes.
int32_t TextRun(const uint8_t* p, int32_t n);

// TAB, LF, CR and space (bytes or UTF-16 units).
inline bool IsSpace(uint32_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Bytes read as 8-bit units or as UTF-16 units (little-endian).
struct Units {
    const uint8_t* pData;
    int32_t nCount;     // units held
    bool bWide;

    uint32_t At(int32_t i) const
    {
        return bWide ? static_cast<uint32_t>(pData[2 * i] | (pData[2 * i + 1] << 8)) : pData[i];
    }
    // The ASCII text stands at unit i (exactly, or folding ASCII letters); false when it runs past the units.
    bool Holds(int32_t i, const char* pszText, bool bFoldCase) const;
    // The first index from i on, below nLimit, that holds `wanted` before any `refused`; -1 when none does.
    int32_t FindBefore(int32_t i, int32_t nLimit, uint32_t wanted, uint32_t refused) const;
    // The index of the first unit that is not a blank, when it comes within the first nMostSpaces + 1 units;
    // -1 otherwise.
    int32_t SkipSpaces(int32_t nMostSpaces) const;
};

// The units at the start of a sector: UTF-16 after FF FE when it begins with those bytes, else 8-bit.
Units SectorUnits(const uint8_t* pData, int32_t nBytes);

}  // namespace markup

// The last bytes of an open file before the sector being searched: from the same scan buffer, or kept from the
// end of the previous buffer when that one ended just before this sector (a skipped chunk breaks the run).
class KMarkerTail {
public:
    static constexpr int32_t kMaxBytes = 512;

    void Reset()
    {
        m_nLength = 0;
        m_Ahead.bValid = false;
    }

    // Searches this sector of the open file that starts at u64FileStart for a marker of nLength bytes (1 to
    // kMaxBytes) that ends in it, a marker that begins in the file's bytes before the sector included. match(p)
    // says whether the marker stands at p (nLength bytes, the first of them equal to `first`); accept(end) may
    // refuse a marker found. Returns the offset in the sector just past the first marker accepted (1 to bytes per
    // sector); -1 when there is none, and then keeps what the next sector's search needs.
    template <class Match, class Accept>
    int64_t FindEnd(const tagRawSector& sector, uint64_t u64FileStart, int32_t nLength, uint8_t first, Match match,
                    Accept accept);

    // The same for a marker of fixed bytes, every one accepted, with the faster search of rawbytes::FindBytes.
    int64_t FindExact(const tagRawSector& sector, uint64_t u64FileStart, const uint8_t* pMarker, int32_t nLength);
    // The same for a marker that three bytes at fixed places pick out (the filter) and match(p) confirms, every
    // one accepted.
    template <class Match>
    int64_t FindFiltered(const tagRawSector& sector, uint64_t u64FileStart, int32_t nLength,
                         const rawbytes::tagTriple& filter, Match match);

    // A new scan buffer: what was found ahead in the last one no longer holds.
    void NewBuffer() { m_Ahead.bValid = false; }
    // After a search of this sector of the open file found no marker: how many of the sectors after it, short of
    // the buffer's last, the same search showed to hold no marker's end either.
    int32_t SectorsWithoutMarker(const tagRawSector& sector, uint64_t u64FileStart) const;

private:
    // The searches of FindExact and FindFiltered look past the sector being searched, through the rest of the
    // scan buffer (in windows that grow while the file stays open), and keep the first marker found: the sectors
    // up to the one in which it ends are then answered without a search of their own. search(p, n) gives the
    // first offset at which a marker lies whole within the n bytes from p, or -1. Only for a sector that is not
    // the first of its buffer (that one joins the kept tail). Returns what FindEnd returns, without Keep.
    template <class Search>
    int64_t LookAhead(const tagRawSector& sector, uint64_t u64FileStart, int32_t nLength, Search search);
    // Markers that begin before a buffer's first sector, in the kept tail, then those that lie in that sector.
    template <class Search>
    int64_t SearchFirstSector(const tagRawSector& sector, uint64_t u64FileStart, int32_t nLength, Search search);
    // The search of FindExact and FindFiltered: through the look-ahead, or at a buffer's first sector; keeps what
    // the next sector needs when the marker is not found.
    template <class Search>
    int64_t SearchSector(const tagRawSector& sector, uint64_t u64FileStart, int32_t nLength, Search search);

    // The lowest buffer offset at which a marker that ends in the sector of index nIndex may begin: nLength - 1
    // bytes before it, but not before the file's first byte.
    static int64_t LowestStart(const tagRawSector& sector, int32_t nIndex, uint64_t u64FileStart, int32_t nLength);

    struct tagAhead {
        bool bValid = false;
        const uint8_t* pBase = nullptr;   // the buffer searched
        uint64_t u64FileStart = 0;        // the file whose marker was searched for
        int32_t nLength = 0;
        int64_t s64From = 0;              // buffer offsets: the bytes searched
        int64_t s64To = 0;
        int64_t s64Hit = -1;              // the first marker's offset in the buffer; -1 none up to s64To
        int64_t s64Window = 0;
    };
    static constexpr int64_t kFirstWindow = 4096;
    tagAhead m_Ahead;

    // The offset of the first byte equal to value among the first n, or -1.
    static int64_t FirstByteAt(const uint8_t* p, uint8_t value, int64_t n)
    {
        const void* hit = n > 0 ? std::memchr(p, value, static_cast<size_t>(n)) : nullptr;
        return hit != nullptr ? static_cast<const uint8_t*>(hit) - p : -1;
    }
    // The file's last bytes before the sector (at most nLength - 1) and then the sector's first nLength - 1 bytes,
    // into pOut (2 * kMaxBytes); returns how many came from before the sector, and nJoined all the bytes copied.
    int32_t JoinAtSector(const tagRawSector& sector, uint64_t u64FileStart, int32_t nLength, uint8_t* pOut,
                         int32_t& nJoined) const
    {
        const int32_t before = Collect(sector, u64FileStart, 0, nLength - 1, pOut);
        const int32_t head = nLength - 1 < sector.nBytes ? nLength - 1 : sector.nBytes;
        std::memcpy(pOut + before, sector.pData, static_cast<size_t>(head));
        nJoined = before + head;
        return before;
    }
    // Copies the n bytes of the file that end at offset nEnd of this sector (fewer near the file's start).
    int32_t Collect(const tagRawSector& sector, uint64_t u64FileStart, int32_t nEnd, int32_t n, uint8_t* pOut) const;
    // When this sector is the last of its buffer, keeps the file's bytes that end with it for the next buffer.
    void Keep(const tagRawSector& sector, uint64_t u64FileStart);

    uint8_t m_Bytes[kMaxBytes] = {};
    int32_t m_nLength = 0;
    uint64_t m_u64NextSector = 0;   // the sector that the kept bytes come just before
};

template <class Match, class Accept>
int64_t KMarkerTail::FindEnd(const tagRawSector& sector, uint64_t u64FileStart, int32_t nLength, uint8_t first,
                             Match match, Accept accept)
{
    if (nLength <= 0 || nLength > kMaxBytes)
        return -1;
    const int32_t bytes = sector.nBytes;
    // Markers that begin before the sector: looked at in a copy that joins the bytes before to the sector's first.
    uint8_t joined[2 * kMaxBytes];
    int32_t joinedBytes = 0;
    const int32_t before = JoinAtSector(sector, u64FileStart, nLength, joined, joinedBytes);
    if (before > 0) {
        for (int32_t k = 0; k < before && k + nLength <= joinedBytes; ++k) {
            if (joined[k] == first && match(joined + k) && accept(k + nLength - before))
                return k + nLength - before;
        }
    }
    // Candidates are places where the marker's first byte stands.
    const uint8_t* p = sector.pData;
    for (int32_t k = 0; k + nLength <= bytes; ++k) {
        const int64_t found = FirstByteAt(p + k, first, bytes - nLength - k + 1);
        if (found < 0)
            break;
        k += static_cast<int32_t>(found);
        if (match(p + k) && accept(k + nLength))
            return k + nLength;
    }
    Keep(sector, u64FileStart);
    return -1;
}

template <class Search>
int64_t KMarkerTail::LookAhead(const tagRawSector& sector, uint64_t u64FileStart, int32_t nLength, Search search)
{
    const int64_t bytes = sector.nBytes;
    const int64_t sectorStart = static_cast<int64_t>(sector.nIndex) * bytes;
    const int64_t sectorEnd = sectorStart + bytes;
    const uint8_t* const base = sector.pData - sectorStart;
    const int64_t bufferBytes = sectorStart + sector.s64BytesToBufferEnd;
    const int64_t lowest = LowestStart(sector, sector.nIndex, u64FileStart, nLength);

    tagAhead& a = m_Ahead;
    const bool sameSearch =
        a.bValid && a.pBase == base && a.u64FileStart == u64FileStart && a.nLength == nLength;
    // What the last search found holds when it covered this place: its marker is the first from here on, or it
    // found none and reached past this sector.
    const bool known = sameSearch && a.s64From <= lowest &&
                       (a.s64Hit >= lowest || (a.s64Hit < 0 && sectorEnd <= a.s64To));
    if (!known) {
        int64_t window = sameSearch ? 2 * a.s64Window : kFirstWindow;
        window = window < bufferBytes ? window : bufferBytes;
        int64_t to = lowest + window > sectorEnd ? lowest + window : sectorEnd;
        to = to < bufferBytes ? to : bufferBytes;
        const int64_t found = search(base + lowest, to - lowest);
        a = tagAhead{true, base, u64FileStart, nLength, lowest, to, found >= 0 ? lowest + found : -1, window};
    }
    if (a.s64Hit >= 0 && a.s64Hit + nLength <= sectorEnd)
        return a.s64Hit + nLength - sectorStart;
    return -1;
}

template <class Search>
int64_t KMarkerTail::SearchFirstSector(const tagRawSector& sector, uint64_t u64FileStart, int32_t nLength,
                                       Search search)
{
    uint8_t joined[2 * kMaxBytes];
    int32_t joinedBytes = 0;
    const int32_t before = JoinAtSector(sector, u64FileStart, nLength, joined, joinedBytes);
    if (before > 0) {
        // Only markers that begin before the sector: those that begin in it are found below.
        const int64_t k = search(joined, joinedBytes);
        if (k >= 0 && k < before)
            return k + nLength - before;
    }
    const int64_t k = search(sector.pData, sector.nBytes);
    return k >= 0 ? k + nLength : -1;
}

template <class Match>
int64_t KMarkerTail::FindFiltered(const tagRawSector& sector, uint64_t u64FileStart, int32_t nLength,
                                  const rawbytes::tagTriple& filter, Match match)
{
    if (nLength <= 0 || nLength > kMaxBytes || filter.o1 >= nLength || filter.o2 >= nLength)
        return -1;
    return SearchSector(sector, u64FileStart, nLength, [&](const uint8_t* p, int64_t n) -> int64_t {
        for (int64_t k = 0; k + nLength <= n; ++k) {
            const int64_t found = rawbytes::FindTriple(p + k, n - nLength - k, filter);
            if (found < 0)
                return -1;
            k += found;
            if (match(p + k))
                return k;
        }
        return -1;
    });
}

template <class Search>
int64_t KMarkerTail::SearchSector(const tagRawSector& sector, uint64_t u64FileStart, int32_t nLength,
                                  Search search)
{
    const int64_t end = sector.nIndex > 0 ? LookAhead(sector, u64FileStart, nLength, search)
                                          : SearchFirstSector(sector, u64FileStart, nLength, search);
    if (end < 0)
        Keep(sector, u64FileStart);
    return end;
}

// The HTML and XML types: a header confirmed over the candidate's first 4096 units, where it may also find the
// file's end; else the end tag is searched in every later sector of the open file. The file ends just past its
// end tag and the line end (CR LF, LF or CR) that follows it. The tag's form (8-bit or UTF-16) is the header's,
// for the whole file.
class KMarkupFileType : public KEndMarkerFileType {
public:
    int32_t Initiate() override;
    void ScanThisFileType(const tagRawScanBuffer* pBuffer, IRawFileArray* pHits) override;
    uint32_t QueryInfo(int32_t nId, void* pOut, int32_t nSize) override
    {
        return QueryTextTypeInfo(nId, pOut, nSize);
    }

protected:
    static constexpr int32_t kReadUnits = 4096;
    static constexpr int32_t kMostSpaces = 127;

    KMarkupFileType(const tagRawTypeFacts& facts, int32_t nMinBytesPerSector);

    int64_t SizeFromHeader(const tagRawSector& sector) override;
    bool FindEnd(const tagRawSector& sector, int32_t& nEnd) override;
    int32_t SectorsWithoutEnd(const tagRawSector& sector) override;
    // Searches a sector of the open file for its end tag: the offset just past it (past the sector's size never),
    // or -1.
    virtual int64_t FindEndTag(const tagRawSector& sector) = 0;
    // The open file's form: UTF-16 units, or bytes.
    virtual bool IsWide() const = 0;

    // The units of the line end that stands at unit i: CR LF, LF or CR (0 when none, or past the units).
    static int32_t LineEndUnits(const markup::Units& units, int32_t i);
    // The size of a file whose end tag ends at unit i of the units read from its start (after FF FE in UTF-16):
    // up to the end of the line end that follows it.
    static int64_t SizeAfterTag(const markup::Units& units, int32_t i);

    // The candidate's first 4096 units, read through the stream reader from the sector's start (after FF FE in
    // UTF-16) into data (8192 bytes); false when no reader can be had.
    static bool ReadFirstUnits(const tagRawSector& sector, bool bWide, uint8_t* pData);

    int64_t m_s64HeaderSize = 0;   // the size that the last accepted header found (0: none)
    KMarkerTail m_Tail;
};
