#include "plugin/media/kxmlfiletype.h"

#include <cstring>

#include "plugin/core/rawbytes.h"

namespace {

constexpr int32_t kPrologLimit = 2048;      // the declaration's ">" stands below this index
constexpr int32_t kRootLimit = 3072;        // the root element's "<" stands below this index
constexpr int32_t kStartTagLimit = 4089;    // the root's start tag closes at this index or before
constexpr char kDeclaration[] = "<?xml version=\"1.0\"";
// The fewest bytes per sector that hold the longest start that the header test compares: FF FE, 127 blank units
// and the declaration in UTF-16.
constexpr int32_t kMinBytesPerSector = 2 + 2 * (127 + 19);

// The first index from i on, with the text standing whole below the units' end; -1 when there is none.
int32_t FindText(const markup::Units& units, int32_t i, const char* pszText)
{
    for (int32_t k = i; k < units.nCount; ++k)
        if (units.Holds(k, pszText, false))
            return k;
    return -1;
}

// The ">" that closes a markup declaration whose text begins at i: the one outside quotes and outside its
// bracketed internal subset; -1 when it does not close among the units.
int32_t DeclarationEnd(const markup::Units& units, int32_t i)
{
    uint32_t quote = 0;
    int32_t depth = 0;
    for (int32_t k = i; k < units.nCount; ++k) {
        const uint32_t c = units.At(k);
        if (quote != 0) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            depth -= depth > 0 ? 1 : 0;
        } else if (c == '>' && depth == 0) {
            return k;
        }
    }
    return -1;
}

// The "<" that opens the root element, from i on among the units: blanks, processing instructions, comments and
// a document-type declaration may come first. -1 when something else comes first, or no element starts there.
int32_t FindRootElement(const markup::Units& units, int32_t i)
{
    while (i >= 0 && i < units.nCount) {
        const uint32_t c = units.At(i);
        if (markup::IsSpace(c)) {
            ++i;
            continue;
        }
        if (c != '<')
            return -1;
        if (units.Holds(i, "<?", false)) {
            const int32_t end = FindText(units, i + 2, "?>");
            i = end < 0 ? -1 : end + 2;
        } else if (units.Holds(i, "<!--", false)) {
            const int32_t end = FindText(units, i + 4, "-->");
            i = end < 0 ? -1 : end + 3;
        } else if (units.Holds(i, "<!", false)) {
            const int32_t end = DeclarationEnd(units, i + 2);
            i = end < 0 ? -1 : end + 1;
        } else {
            return i;
        }
    }
    return -1;
}

}  // namespace

KXMLFileType::KXMLFileType() : KMarkupFileType({"XML file", "xml", 0x4000000}, kMinBytesPerSector)
{
    SetGuessBound(0x1000000);
    SetQuickTest(0, {0xFF, ' ', '\t', '\n', '\r', '<'});   // FF FE, a blank or "<"
}

int32_t KXMLFileType::Initiate()
{
    m_bUnicode = false;
    std::memset(m_CloseTag, 0, sizeof m_CloseTag);
    m_nCloseTagLength = 0;
    return KMarkupFileType::Initiate();
}

bool KXMLFileType::IsHeader(const tagRawSector& sector)
{
    return ParseProlog(sector, m_s64HeaderSize);
}

bool KXMLFileType::ParseProlog(const tagRawSector& sector, int64_t& s64Size)
{
    // At most 127 blanks, then the declaration of version 1.0, exactly.
    const markup::Units head = markup::SectorUnits(sector.pData, sector.nBytes);
    const int32_t start = head.SkipSpaces(kMostSpaces);
    if (start < 0 || head.At(start) != '<' || !head.Holds(start, kDeclaration, false))
        return false;
    const bool wide = head.bWide;
    uint8_t data[2 * kReadUnits];
    if (!ReadFirstUnits(sector, wide, data))
        return false;
    const markup::Units units{data, kReadUnits, wide};

    // The declaration closes before another tag opens; then the root element opens before any ">".
    const int32_t prologEnd = units.FindBefore(start + 8, kPrologLimit, '>', '<');
    if (prologEnd < 0)
        return false;
    int32_t root = FindRootElement(units, prologEnd + 1);
    if (root < 0)
        root = units.FindBefore(prologEnd + 1, kRootLimit, '<', '>');
    if (root < 0)
        return false;
    // Its name runs to the first blank or ">", within 252 units, and holds no "<".
    int32_t nameEnd = -1;
    for (int32_t j = root + 1; j <= root + kMaxNameUnits + 1 && j < kReadUnits; ++j) {
        const uint32_t unit = units.At(j);
        if (markup::IsSpace(unit) || unit == '>') {
            nameEnd = j;
            break;
        }
        if (unit == '<')
            return false;
    }
    if (nameEnd < 0)
        return false;
    const int32_t startTagEnd = units.FindBefore(root + 2, kStartTagLimit + 1, '>', '<');
    if (startTagEnd < 0)
        return false;

    // Accepted: keep "</name>" in the document's form.
    const int32_t unitBytes = wide ? 2 : 1;
    const int32_t nameUnits = nameEnd - root - 1;
    const int32_t tagUnits = nameUnits + 3;
    auto put = [&](int32_t at, uint32_t unit) {
        m_CloseTag[at * unitBytes] = static_cast<uint8_t>(unit);
        if (wide)
            m_CloseTag[at * unitBytes + 1] = static_cast<uint8_t>(unit >> 8);
    };
    put(0, '<');
    put(1, '/');
    for (int32_t k = 0; k < nameUnits; ++k)
        put(2 + k, units.At(root + 1 + k));
    put(tagUnits - 1, '>');
    m_bUnicode = wide;
    m_nCloseTagLength = tagUnits;

    // The closing tag among the units read: the size runs just past it (and 2 bytes more for 8-bit text).
    // Places are whole units: in UTF-16 a match at an odd byte is passed over.
    const int64_t tagBytes = tagUnits * unitBytes;
    const int64_t limit = static_cast<int64_t>(kReadUnits - tagUnits) * unitBytes;
    s64Size = 0;
    for (int64_t at = static_cast<int64_t>(startTagEnd + 1) * unitBytes; at < limit; ++at) {
        const int64_t k =
            rawbytes::FindBytes(data + at, static_cast<int64_t>(sizeof data) - at, m_CloseTag, tagBytes, limit - at);
        if (k < 0)
            break;
        at += k;
        if (at % unitBytes == 0) {
            const int64_t j = at / unitBytes;
            s64Size = SizeAfterTag(units, static_cast<int32_t>(j) + tagUnits);
            break;
        }
    }
    return true;
}

int64_t KXMLFileType::FindEndTag(const tagRawSector& sector)
{
    const int32_t length = m_bUnicode ? 2 * m_nCloseTagLength : m_nCloseTagLength;
    return m_Tail.FindExact(sector, m_s64StartSector, m_CloseTag, length);
}
