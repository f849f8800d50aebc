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
        return ((le32toh(low) | kEndTagLowCase) == kEndTagLow) & ((le32toh(high) | kEndTagHighCase) == kEndTagHigh);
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

}  // namespace

KHTMLFileType::KHTMLFileType() : KMarkupFileType({"HTML file", "htm", 0x100000}, kMinBytesPerSector)
{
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
    const int32_t unitBytes = wide ? 2 : 1;
    int64_t size = 0;
    for (int32_t m = close + 1; m < kCloseTagLimit; ++m) {
        if (units.At(m) == '<' && IsEndTagAt(data + m * unitBytes, wide)) {
            size = SizeAfterTag(units, m + kEndTagUnits);
            break;
        }
    }
    m_bUnicode = wide;
    m_s64HeaderSize = size;
    return true;
}

int64_t KHTMLFileType::FindEndTag(const tagRawSector& sector)
{
    const bool wide = m_bUnicode;
    // '<', '/' and the 'm' in either case pick the places that are compared whole: far fewer than '<', '/' and '>'
    // would, which every short closing tag has in the same places.
    const rawbytes::tagTriple filter = wide ? rawbytes::tagTriple{'<', 2, '/', 2 * kEndTagM, 'm', 0x20}
                                            : rawbytes::tagTriple{'<', 1, '/', kEndTagM, 'm', 0x20};
    return m_Tail.FindFiltered(sector, m_s64StartSector, wide ? 2 * kEndTagUnits : kEndTagUnits, filter,
                               [wide](const uint8_t* p) { return IsEndTagAt(p, wide); });
}
