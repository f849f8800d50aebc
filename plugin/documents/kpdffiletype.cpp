#include "plugin/documents/kpdffiletype.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "plugin/core/krawstreamreader.h"

namespace {

const uint8_t kEnd[5] = {'%', '%', 'E', 'O', 'F'};

bool IsDigit(uint8_t c)
{
    return c >= '0' && c <= '9';
}

bool IsSpace(uint8_t c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// How far past an end the bytes are looked at for the start of an update section, and how many updates are
// followed at most.
constexpr int32_t kLookAhead = 64;
constexpr int32_t kMaxUpdates = 1024;
// Bytes searched at a time for the end of an update section.
constexpr uint32_t kSearchChunk = 16384;

// Bytes from the reader's position up to a sector the volume cannot read (at most n; 0 when the read fails).
int64_t ReadValid(KRawStreamReader& reader, uint8_t* pOut, uint32_t n)
{
    const int64_t at = static_cast<int64_t>(reader.Tell());
    if (!reader.Read(pOut, n))
        return 0;
    return std::clamp<int64_t>(reader.ReadErrorAt() - at, 0, n);
}

// Whether the bytes begin what an incremental update appends after a file's "%%EOF": after blanks, a cross-reference
// table ("xref"), a trailer, or an object ("12 0 obj").
bool BeginsUpdate(const uint8_t* p, int64_t n)
{
    int64_t i = 0;
    while (i < n && IsSpace(p[i]))
        ++i;
    auto word = [&](const char* text) {
        const auto length = static_cast<int64_t>(std::strlen(text));
        return n - i >= length && std::memcmp(p + i, text, static_cast<size_t>(length)) == 0;
    };
    if (word("xref") || word("trailer"))
        return true;
    // Object number, blanks, generation number, blanks, "obj".
    for (int part = 0; part < 2; ++part) {
        const int64_t digits = i;
        while (i < n && IsDigit(p[i]))
            ++i;
        if (i == digits || i >= n || !IsSpace(p[i]))
            return false;
        while (i < n && IsSpace(p[i]))
            ++i;
    }
    return word("obj");
}

// The one byte after a "%%EOF" that always counts as the file's, and the line feed of a CR LF pair: 1 or 2.
int64_t EndOfLine(KRawStreamReader& reader, int64_t s64At)
{
    uint8_t after[2] = {0, 0};
    reader.Seek(static_cast<uint64_t>(s64At));
    return ReadValid(reader, after, 2) == 2 && after[0] == '\r' && after[1] == '\n' ? 2 : 1;
}

// The end of the last incremental update that follows a file's end (the offset just past a "%%EOF" line), or that
// end itself when no update follows. An update is appended right after the end it continues: only when the bytes
// there begin one is its own "%%EOF" searched, up to s64Max, a sector the volume cannot read, or a sector that
// begins another PDF file (no update runs into one). Each update moves the end on, so s64Max bounds the bytes read.
int64_t LastUpdateEnd(KRawStreamReader& reader, int32_t nSectorBytes, int64_t s64End, int64_t s64Max)
{
    if (nSectorBytes <= 0)
        return s64End;
    std::unique_ptr<uint8_t[]> chunk;
    static const uint8_t kMarker[5] = {'%', '%', 'E', 'O', 'F'};
    for (int32_t update = 0; update < kMaxUpdates && s64End < s64Max; ++update) {
        uint8_t ahead[kLookAhead];
        reader.Seek(static_cast<uint64_t>(s64End));
        if (!BeginsUpdate(ahead, ReadValid(reader, ahead, kLookAhead)))
            break;
        if (!chunk)
            chunk.reset(new (std::nothrow) uint8_t[kSearchChunk + 4]);
        if (!chunk)
            break;
        reader.Seek(static_cast<uint64_t>(s64End));
        int64_t at = s64End;  // file offset of chunk[0]
        int64_t held = 0;     // bytes held in chunk
        int64_t found = -1;
        while (found < 0 && at + held < s64Max) {
            // The last 4 bytes stay: a marker may run across two reads.
            const int64_t keep = std::min<int64_t>(held, 4);
            std::memmove(chunk.get(), chunk.get() + held - keep, static_cast<size_t>(keep));
            at += held - keep;
            const int64_t read = ReadValid(reader, chunk.get() + keep, kSearchChunk);
            held = keep + read;
            // The file's sector starts among the bytes read: one that begins another file ends the search, as
            // does the type's maximum.
            int64_t limit = std::min(held, s64Max - at);
            const int64_t first = (at + nSectorBytes - 1) / nSectorBytes * nSectorBytes;
            for (int64_t sector = first; sector + 5 <= at + limit; sector += nSectorBytes) {
                if (std::memcmp(chunk.get() + (sector - at), "%PDF-", 5) == 0) {
                    limit = sector - at;
                    break;
                }
            }
            const int64_t k = limit >= 5 ? rawbytes::FindMarker(chunk.get(), limit - 5, kMarker, 5) : -1;
            if (k >= 0)
                found = at + k;
            else if (limit < held || read < static_cast<int64_t>(kSearchChunk))
                break;
        }
        if (found < 0)
            break;
        s64End = found + 5 + EndOfLine(reader, found + 5);
    }
    return s64End;
}

}  // namespace

// The end marker and one line-end byte after it.
KPDFFileType::KPDFFileType() : KEndMarkerFileType({"Adobe PDF file", "pdf", 0x40000000}, 9, 512), m_End(kEnd, 5, 1)
{
    SetQuickPrefix(0, "%PDF-");
    SetGuessBound(0xA00000);
}

bool KPDFFileType::IsHeader(const tagRawSector& sector)
{
    const uint8_t* p = sector.pData;
    return std::memcmp(p, "%PDF-", 5) == 0 && IsDigit(p[5]) && p[6] == '.' && IsDigit(p[7]);
}

int64_t KPDFFileType::LinearizedLength(const uint8_t* pData, int32_t nBytes)
{
    if (pData == nullptr || nBytes <= 0)
        return 0;
    const void* zero = std::memchr(pData, 0, static_cast<size_t>(nBytes));
    const int64_t text = zero != nullptr ? static_cast<const uint8_t*>(zero) - pData : nBytes;
    const uint8_t* const end = pData + text;
    const uint8_t* at = pData;
    for (;; ++at) {
        if (end - at < 3)
            return 0;
        at = static_cast<const uint8_t*>(std::memchr(at, '/', static_cast<size_t>(end - at - 2)));
        if (at == nullptr)
            return 0;
        if (at[1] == 'L' && at[2] == ' ')
            break;
    }
    at += 3;
    while (at < end && IsSpace(*at))
        ++at;
    bool negative = false;
    if (at < end && (*at == '+' || *at == '-')) {
        negative = *at == '-';
        ++at;
    }
    // Accumulated as a negative number, whose range reaches one further; overflow stops at the limit.
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    int64_t value = 0;
    for (; at < end && IsDigit(*at); ++at) {
        const int digit = *at - '0';
        if (value < (kMin + digit) / 10)
            return negative ? kMin : std::numeric_limits<int64_t>::max();
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    return value == kMin ? std::numeric_limits<int64_t>::max() : -value;
}

int64_t KPDFFileType::SizeFromHeader(const tagRawSector& sector)
{
    // A linearized file states its length; any number there, even one too small or negative, means the file is
    // not searched for its end. The length ends the first version: updates appended to it follow.
    const int64_t length = LinearizedLength(sector.pData, sector.nBytes);
    if (length < m_s64Threshold || length >= m_s64MaxSize)
        return length;
    std::unique_ptr<KRawStreamReader> reader(new (std::nothrow) KRawStreamReader(sector.pBuffer, sector.u64Sector));
    if (!reader || !EndsWithMarker(*reader, length))
        return length;
    return LastUpdateEnd(*reader, sector.nBytes, length, m_s64MaxSize);
}

bool KPDFFileType::EndsWithMarker(KRawStreamReader& reader, int64_t s64End)
{
    // "%%EOF" and one or two line-end bytes, or none.
    uint8_t tail[7];
    reader.Seek(static_cast<uint64_t>(s64End - 7));
    if (ReadValid(reader, tail, 7) != 7)
        return false;
    for (int32_t at = 0; at <= 2; ++at) {
        if (std::memcmp(tail + at, "%%EOF", 5) != 0)
            continue;
        for (int32_t i = at + 5; i < 7; ++i)
            if (tail[i] != '\r' && tail[i] != '\n')
                return false;
        return true;
    }
    return false;
}

bool KPDFFileType::FindEnd(const tagRawSector& sector, int32_t& nEnd)
{
    if (!m_End.Find(sector, m_s64StartSector, nEnd))
        return false;
    // nEnd counts the marker and one byte after it. A CR LF line end counts whole, and the updates appended to
    // the file after it belong to it (a file already past the maximum is cut there anyway).
    const int64_t before = FileBytesBefore(sector, m_s64StartSector);
    if (before >= m_s64MaxSize)
        return true;
    std::unique_ptr<KRawStreamReader> reader(
        new (std::nothrow) KRawStreamReader(sector.pBuffer, m_s64StartSector));
    if (!reader)
        return true;
    const int64_t marker = before + nEnd - 1;  // just past "%%EOF"
    const int64_t end = LastUpdateEnd(*reader, sector.nBytes, marker + EndOfLine(*reader, marker), m_s64MaxSize);
    nEnd = static_cast<int32_t>(std::min<int64_t>(end - before, INT32_MAX));
    return true;
}
