#include "plugin/media/khtmlfiletype.h"

#include <cstring>

#include <endian.h>

#include "plugin/core/rawbytes.h"
#include "plugin/core/rawtrace.h"

namespace {

constexpr int32_t kFirstTagLimit = 2048;    // the first tag's ">" stands below this index
constexpr int32_t kCloseTagLimit = 4089;    // "</HTML>" is looked for at indices below this
constexpr char kDoctype[] = "<!DOCTYPE HTML";
constexpr char kStartTag[] = "<HTML";
constexpr char kEndTag[] = "</HTML>";
constexpr int32_t kEndTagUnits = 7;
constexpr int32_t kEndTagM = 4;   // the unit of "</HTML>" that holds its 'M'
// The fewest bytes per sector that hold the longest start that the header test compares: FF FE, 127 blank units
// and the doctype in UTF-16.
constexpr int32_t kMinBytesPerSector = 2 + 2 * (127 + 14);

// The bytes of "</html>" at 0 to 3 and at 3 to 6, read little-endian, and the case bits of their letters: a letter
// of the tag with its case bit set is the lower-case one, and only its two cases give it so.
constexpr uint32_t kEndTagLow = 0x74682F3Cu;    // "</ht"
constexpr uint32_t kEndTagHigh = 0x3E6C6D74u;   // "tml>"
constexpr uint32_t kEndTagLowCase = 0x20200000u;
constexpr uint32_t kEndTagHighCase = 0x00202020u;

bool IsEndTagAt(const uint8_t* p, bool wide)
{
    if (!wide) {
        uint32_t low;
        uint32_t high;
        std::memcpy(&low, p, sizeof low);
        std::memcpy(&high, p + 3, sizeof high);
        return (le32toh(low) | kEndTagLowCase) == kEndTagLow && (le32toh(high) | kEndTagHighCase) == kEndTagHigh;
    }
    for (int32_t k = 0; k < kEndTagUnits; ++k) {
        const uint8_t c = wide ? p[2 * k] : p[k];
        if (wide && p[2 * k + 1] != 0)
            return false;
        if (rawbytes::AsciiLower(c) != rawbytes::AsciiLower(static_cast<uint8_t>(kEndTag[k])))
            return false;
    }
    return true;
}

// '<', '/' and the 'm' in either case pick the places where the end tag is compared whole: far fewer than '<', '/'
// and '>' would, which every short closing tag has in the same places.
rawbytes::tagTriple EndTagFilter(bool wide)
{
    return wide ? rawbytes::tagTriple{'<', 2, '/', 2 * kEndTagM, 'm', 0x20}
                : rawbytes::tagTriple{'<', 1, '/', kEndTagM, 'm', 0x20};
}

// The first unit from nFrom to nLast at which the end tag stands, or -1; data holds the tag's units past nLast.
int32_t FirstEndTag(const uint8_t* data, int32_t nFrom, int32_t nLast, bool wide)
{
    const rawbytes::tagTriple filter = EndTagFilter(wide);
    const int64_t unitBytes = wide ? 2 : 1;
    const int64_t last = nLast * unitBytes;
    for (int64_t k = nFrom * unitBytes; k <= last; ++k) {
        const int64_t found = rawbytes::FindTriple(data + k, last - k, filter);
        if (found < 0)
            return -1;
        k += found;
        if (k % unitBytes == 0 && IsEndTagAt(data + k, wide))
            return static_cast<int32_t>(k / unitBytes);
    }
    return -1;
}

}  // namespace

KHTMLFileType::KHTMLFileType() : KMarkupFileType({"HTML file", "htm", 0x4000000}, kMinBytesPerSector)
{
    SetGuessBound(0x100000);
    SetQuickTest(0, {0xFF, ' ', '\t', '\n', '\r', '<'});   // FF FE, a blank or "<"
}

int32_t KHTMLFileType::Initiate()
{
    m_bUnicode = false;
    return KMarkupFileType::Initiate();
}

bool KHTMLFileType::IsHeader(const tagRawSector& sector)
{
    // At most 127 blanks, then the doctype or the start tag, without regard to case.
    const markup::Units head = markup::SectorUnits(sector.pData, sector.nBytes);
    const int32_t start = head.SkipSpaces(kMostSpaces);
    if (start < 0 || head.At(start) != '<' ||
        !(head.Holds(start, kDoctype, true) || head.Holds(start, kStartTag, true)))
        return false;
    const bool wide = head.bWide;
    const char* opening = head.Holds(start, kDoctype, true) ? kDoctype : kStartTag;
    if (wide)
        RawTrace("It may be an UNICODE HTML file, start with %s\r\n", opening);
    else
        RawTrace("It may be an ANSI HTML file, start with %s\r\n", opening);

    // The first tag closes before another opens, below index 2048; the closing tag may follow.
    uint8_t data[2 * kReadUnits];
    if (!ReadFirstUnits(sector, wide, data))
        return false;
    const markup::Units units{data, kReadUnits, wide};
    const int32_t close = units.FindBefore(start + 4, kFirstTagLimit, '>', '<');
    if (close < 0)
        return false;
    const int32_t tag = FirstEndTag(data, close + 1, kCloseTagLimit - 1, wide);
    const int64_t size = tag >= 0 ? SizeAfterTag(units, tag + kEndTagUnits) : 0;
    m_bUnicode = wide;
    m_s64HeaderSize = size;
    return true;
}

int64_t KHTMLFileType::FindEndTag(const tagRawSector& sector)
{
    const bool wide = m_bUnicode;
    return m_Tail.FindFiltered(sector, m_s64StartSector, wide ? 2 * kEndTagUnits : kEndTagUnits, EndTagFilter(wide),
                               [wide](const uint8_t* p) { return IsEndTagAt(p, wide); });
}
