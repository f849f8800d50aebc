#include "plugin/media/kmarkupfiletype.h"

#include <cstring>
#include <memory>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "plugin/core/krawstreamreader.h"
#include "plugin/core/rawbytes.h"

namespace markup {

namespace {

#if defined(__x86_64__) || defined(__i386__)
// Thirty-two bytes at a time: 0x20 to 0x7F are the bytes above 0x1F taken signed; TAB, LF and CR are those that
// a table by the low four bits gives back unchanged (the table's other entries and bytes above 0x7F give none).
// The offset of the first byte that is not text, or of the first not looked at (fewer than 32 remain).
__attribute__((target("avx2"))) int32_t TextRunAvx2(const uint8_t* p, int32_t n)
{
    const __m256i controls = _mm256_set1_epi8(0x1F);
    const __m256i blanks = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, '\t', '\n', -1, -1, '\r', -1, -1,
                                            -1, -1, -1, -1, -1, -1, -1, -1, -1, '\t', '\n', -1, -1, '\r', -1, -1);
    int32_t k = 0;
    for (; k + 32 <= n; k += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k));
        const __m256i text =
            _mm256_or_si256(_mm256_cmpgt_epi8(v, controls), _mm256_cmpeq_epi8(_mm256_shuffle_epi8(blanks, v), v));
        const auto mask = static_cast<uint32_t>(_mm256_movemask_epi8(text));
        if (mask != 0xFFFFFFFFu)
            return k + __builtin_ctz(~mask);
    }
    return k;
}
#endif

}  // namespace

int32_t TextRun(const uint8_t* p, int32_t n)
{
    int32_t k = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (rawbytes::HaveAvx2())
        k = TextRunAvx2(p, n);
#endif
    while (k < n && IsTextByte(p[k]))
        ++k;
    return k;
}

bool Units::Holds(int32_t i, const char* pszText, bool bFoldCase) const
{
    const auto length = static_cast<int32_t>(std::strlen(pszText));
    if (i < 0 || i > nCount - length)
        return false;
    for (int32_t k = 0; k < length; ++k) {
        const uint32_t unit = At(i + k);
        const auto wanted = static_cast<uint8_t>(pszText[k]);
        if (unit > 0xFF)
            return false;
        const auto c = static_cast<uint8_t>(unit);
        if (bFoldCase ? rawbytes::AsciiLower(c) != rawbytes::AsciiLower(wanted) : c != wanted)
            return false;
    }
    return true;
}

int32_t Units::FindBefore(int32_t i, int32_t nLimit, uint32_t wanted, uint32_t refused) const
{
    if (nLimit > nCount)
        nLimit = nCount;
    for (int32_t k = i < 0 ? 0 : i; k < nLimit; ++k) {
        const uint32_t unit = At(k);
        if (unit == wanted)
            return k;
        if (unit == refused)
            return -1;
    }
    return -1;
}

int32_t Units::SkipSpaces(int32_t nMostSpaces) const
{
    for (int32_t i = 0; i <= nMostSpaces && i < nCount; ++i)
        if (!IsSpace(At(i)))
            return i;
    return -1;
}

Units SectorUnits(const uint8_t* pData, int32_t nBytes)
{
    if (nBytes >= 2 && pData[0] == 0xFF && pData[1] == 0xFE)
        return {pData + 2, (nBytes - 2) / 2, true};
    return {pData, nBytes, false};
}

}  // namespace markup

int32_t KMarkerTail::Collect(const tagRawSector& sector, uint64_t u64FileStart, int32_t nEnd, int32_t n,
                             uint8_t* pOut) const
{
    if (sector.u64Sector < u64FileStart)
        return 0;
    const int64_t bytes = sector.nBytes;
    int64_t want = n < kMaxBytes ? n : kMaxBytes;
    // Bytes of the file before the point: whole sectors since its start, then nEnd.
    const uint64_t sectors = sector.u64Sector - u64FileStart;
    if (sectors < static_cast<uint64_t>(want)) {
        const int64_t inFile = static_cast<int64_t>(sectors) * bytes + nEnd;
        if (want > inFile)
            want = inFile;
    }
    // The buffer holds the bytes back to its first sector; the kept tail, those before it.
    const int64_t inBuffer = static_cast<int64_t>(sector.nIndex) * bytes + nEnd;
    const int64_t fromBuffer = want < inBuffer ? want : inBuffer;
    int64_t fromTail = 0;
    const uint64_t bufferFirst = sector.u64Sector - static_cast<uint64_t>(sector.nIndex);
    if (want > fromBuffer && m_nLength > 0 && m_u64NextSector == bufferFirst)
        fromTail = want - fromBuffer < m_nLength ? want - fromBuffer : m_nLength;
    std::memcpy(pOut, m_Bytes + m_nLength - fromTail, static_cast<size_t>(fromTail));
    std::memcpy(pOut + fromTail, sector.pData + nEnd - fromBuffer, static_cast<size_t>(fromBuffer));
    return static_cast<int32_t>(fromTail + fromBuffer);
}

void KMarkerTail::Keep(const tagRawSector& sector, uint64_t u64FileStart)
{
    if (sector.s64BytesToBufferEnd != sector.nBytes)
        return;   // not the buffer's last sector: the next one is searched straight from the buffer
    uint8_t kept[kMaxBytes];
    const int32_t length = Collect(sector, u64FileStart, sector.nBytes, kMaxBytes, kept);
    std::memcpy(m_Bytes, kept, static_cast<size_t>(length));
    m_nLength = length;
    m_u64NextSector = sector.u64Sector + 1;
}

KMarkupFileType::KMarkupFileType(const tagRawTypeFacts& facts, int32_t nMinBytesPerSector)
    : KEndMarkerFileType(facts, nMinBytesPerSector, 256)
{
}

int32_t KMarkupFileType::Initiate()
{
    m_s64HeaderSize = 0;
    m_Tail.Reset();
    return KEndMarkerFileType::Initiate();
}

void KMarkupFileType::ScanThisFileType(const tagRawScanBuffer* pBuffer, IRawFileArray* pHits)
{
    m_Tail.NewBuffer();
    KEndMarkerFileType::ScanThisFileType(pBuffer, pHits);
}

int32_t KMarkupFileType::SectorsWithoutEnd(const tagRawSector& sector)
{
    return m_Tail.SectorsWithoutMarker(sector, m_s64StartSector);
}

int64_t KMarkupFileType::SizeFromHeader(const tagRawSector& /*sector*/)
{
    return m_s64HeaderSize;
}

bool KMarkupFileType::FindEnd(const tagRawSector& sector, int32_t& nEnd)
{
    const int64_t end = FindEndTag(sector);
    if (end < 0)
        return false;
    // The line end after the tag: from the buffer, or read through the stream reader past the buffer's end.
    const bool wide = IsWide();
    uint8_t after[4] = {};
    const int64_t want = wide ? 4 : 2;
    if (end + want <= sector.s64BytesToBufferEnd) {
        std::memcpy(after, sector.pData + end, static_cast<size_t>(want));
    } else {
        std::unique_ptr<KRawStreamReader> reader(
            new (std::nothrow) KRawStreamReader(sector.pBuffer, sector.u64Sector));
        if (reader) {
            reader->Seek(static_cast<uint64_t>(end));
            reader->Read(after, static_cast<uint32_t>(want));
        }
    }
    const markup::Units units{after, 2, wide};
    nEnd = static_cast<int32_t>(end + LineEndUnits(units, 0) * (wide ? 2 : 1));
    return true;
}

int32_t KMarkupFileType::LineEndUnits(const markup::Units& units, int32_t i)
{
    if (i < 0 || i >= units.nCount)
        return 0;
    if (units.At(i) == '\n')
        return 1;
    if (units.At(i) != '\r')
        return 0;
    return i + 1 < units.nCount && units.At(i + 1) == '\n' ? 2 : 1;
}

int64_t KMarkupFileType::SizeAfterTag(const markup::Units& units, int32_t i)
{
    const int64_t end = static_cast<int64_t>(i) + LineEndUnits(units, i);
    return units.bWide ? 2 + 2 * end : end;
}

bool KMarkupFileType::ReadFirstUnits(const tagRawSector& sector, bool bWide, uint8_t* pData)
{
    std::unique_ptr<KRawStreamReader> reader(new (std::nothrow) KRawStreamReader(sector.pBuffer, sector.u64Sector));
    if (!reader)
        return false;
    reader->Seek(bWide ? 2 : 0);
    reader->Read(pData, static_cast<uint32_t>(bWide ? 2 * kReadUnits : kReadUnits));
    return true;
}

int64_t KMarkerTail::LowestStart(const tagRawSector& sector, int32_t nIndex, uint64_t u64FileStart, int32_t nLength)
{
    const int64_t bytes = sector.nBytes;
    const uint64_t bufferFirst = sector.u64Sector - static_cast<uint64_t>(sector.nIndex);
    int64_t lowest = static_cast<int64_t>(nIndex) * bytes - (nLength - 1);
    if (u64FileStart > bufferFirst && u64FileStart <= bufferFirst + static_cast<uint64_t>(nIndex)) {
        const int64_t fileOffset = static_cast<int64_t>(u64FileStart - bufferFirst) * bytes;
        lowest = lowest > fileOffset ? lowest : fileOffset;
    }
    return lowest > 0 ? lowest : 0;
}

int32_t KMarkerTail::SectorsWithoutMarker(const tagRawSector& sector, uint64_t u64FileStart) const
{
    const tagAhead& a = m_Ahead;
    const int64_t bytes = sector.nBytes;
    const int64_t sectorStart = static_cast<int64_t>(sector.nIndex) * bytes;
    if (!a.bValid || a.pBase != sector.pData - sectorStart || a.u64FileStart != u64FileStart)
        return 0;
    // The search must have covered where a marker that ends in the next sector may begin; then its first marker
    // is the first from there on.
    const int64_t lowest = LowestStart(sector, sector.nIndex + 1, u64FileStart, a.nLength);
    if (a.s64From > lowest || (a.s64Hit >= 0 && a.s64Hit < lowest))
        return 0;
    // The last sector that holds no marker's end: the one before the first marker's end, or the last that the
    // search reached whole. The buffer's last sector is always searched: it keeps the tail for the next buffer.
    int64_t last = a.s64Hit >= 0 ? (a.s64Hit + a.nLength - 1) / bytes - 1 : a.s64To / bytes - 1;
    const int64_t lastInBuffer = (sectorStart + sector.s64BytesToBufferEnd) / bytes - 1;
    last = last < lastInBuffer - 1 ? last : lastInBuffer - 1;
    return last > sector.nIndex ? static_cast<int32_t>(last - sector.nIndex) : 0;
}

int64_t KMarkerTail::FindExact(const tagRawSector& sector, uint64_t u64FileStart, const uint8_t* pMarker,
                               int32_t nLength)
{
    if (nLength <= 0 || nLength > kMaxBytes)
        return -1;
    return SearchSector(sector, u64FileStart, nLength,
                  [&](const uint8_t* p, int64_t n) { return rawbytes::FindBytes(p, n, pMarker, nLength, n); });
}
