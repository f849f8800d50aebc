#include "plugin/documents/kpdffiletype.h"

#include <cstring>
#include <limits>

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

}  // namespace

// The end marker and one line-end byte after it.
KPDFFileType::KPDFFileType() : KEndMarkerFileType({"Adobe PDF file", "pdf", 0xA00000}, 9, 512), m_End(kEnd, 5, 1)
{
    SetQuickPrefix(0, "%PDF-");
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
    // not searched for its end.
    return LinearizedLength(sector.pData, sector.nBytes);
}

bool KPDFFileType::FindEnd(const tagRawSector& sector, int32_t& nEnd)
{
    return m_End.Find(sector, m_s64StartSector, nEnd);
}
