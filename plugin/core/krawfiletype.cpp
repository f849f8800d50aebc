/*
 * Supplies the fast sector filter and the shared bookkeeping that raw file types build on. A scan
 * loop gets the first eight bytes of each sector, packed side by side, from one cache that all
 * types share, then searches them with NextMatch or NextByteIn, which pick AVX2 or scalar code
 * with the same result. Types derived from KRawFileType mark a file's first sector with StartFile
 * and give its size to Report. Report cuts the size to the maximum and calls AddHit, which notes
 * whether the end was confirmed until AnswerHitEnds hands the notes out and clears them.
 */
#include "plugin/core/krawfiletype.h"

#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include <endian.h>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "plugin/core/rawbytes.h"

namespace {

// The heads of one buffer's sectors and the buffer they came from.
struct tagHeadsCache {
    // Set only when the heads are complete; while it is false, the key fields below mean nothing.
    bool bValid = false;
    const uint8_t* pData = nullptr;
    uint64_t u64FirstSector = 0;
    int32_t nSectorCount = 0;
    int32_t nBytesPerSector = 0;
    std::vector<uint8_t> heads;
};

tagHeadsCache& HeadsCache()
{
    static tagHeadsCache s_Cache;
    return s_Cache;
}

}  // namespace

// The pointer returned belongs to the cache: a later call for another buffer may overwrite or move
// the heads, so it must be used up before that.
const uint8_t* KSectorHeads::Get(const tagRawScanBuffer* pBuffer)
{
    // Sectors smaller than a head are read where they lie: their heads would take more room than the buffer.
    if (pBuffer == nullptr || pBuffer->pData == nullptr || pBuffer->nSectorCount <= 0 ||
        pBuffer->nBytesPerSector < kBytes)
        return nullptr;
    tagHeadsCache& cache = HeadsCache();
    // Only the address and the numbers are compared, not the data. A buffer refilled in place
    // under the same sector number would get the old heads, so Forget has to come between passes.
    if (cache.bValid && cache.pData == pBuffer->pData && cache.u64FirstSector == pBuffer->u64FirstSector &&
        cache.nSectorCount == pBuffer->nSectorCount && cache.nBytesPerSector == pBuffer->nBytesPerSector)
        return cache.heads.data();
    // Switched off before the resize: after a failed allocation nothing matches, and the next call
    // tries again.
    cache.bValid = false;
    const auto count = static_cast<size_t>(pBuffer->nSectorCount);
    try {
        cache.heads.resize(count * kBytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    const auto bytes = static_cast<size_t>(pBuffer->nBytesPerSector);
    // With 512-byte sectors, bytes 1536 to 1543 of the buffer (sector 3) land at 24 to 31 of the
    // heads.
    for (size_t i = 0; i < count; ++i)
        std::memcpy(cache.heads.data() + i * kBytes, pBuffer->pData + i * bytes, kBytes);
    cache.bValid = true;
    cache.pData = pBuffer->pData;
    cache.u64FirstSector = pBuffer->u64FirstSector;
    cache.nSectorCount = pBuffer->nSectorCount;
    cache.nBytesPerSector = pBuffer->nBytesPerSector;
    return cache.heads.data();
}

namespace {

// u64Value must have no bits outside u64Mask, or nothing matches. A prefix FF D8 at offset 0 gives
// mask 0xFFFF and value 0xD8FF, since the first byte in memory is the lowest.
int32_t NextMatchScalar(const uint8_t* pHeads, int32_t i, int32_t nCount, uint64_t u64Mask, uint64_t u64Value)
{
    for (; i < nCount; ++i) {
        uint64_t head;
        std::memcpy(&head, pHeads + static_cast<size_t>(i) * KSectorHeads::kBytes, sizeof head);
        if ((le64toh(head) & u64Mask) == u64Value)
            break;
    }
    return i;
}

#if defined(__x86_64__) || defined(__i386__)
// Eight, then four heads at a time.
__attribute__((target("avx2"))) int32_t NextMatchAvx2(const uint8_t* pHeads, int32_t i, int32_t nCount,
                                                        uint64_t u64Mask, uint64_t u64Value)
{
    const __m256i mask = _mm256_set1_epi64x(static_cast<long long>(u64Mask));
    const __m256i value = _mm256_set1_epi64x(static_cast<long long>(u64Value));
    for (; i + 8 <= nCount; i += 8) {
        const uint8_t* p = pHeads + static_cast<size_t>(i) * KSectorHeads::kBytes;
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4 * KSectorHeads::kBytes));
        const __m256i equal = _mm256_or_si256(_mm256_cmpeq_epi64(_mm256_and_si256(first, mask), value),
                                              _mm256_cmpeq_epi64(_mm256_and_si256(second, mask), value));
        if (!_mm256_testz_si256(equal, equal))
            break;   // the four at a time below tell which
    }
    for (; i + 4 <= nCount; i += 4) {
        const uint8_t* p = pHeads + static_cast<size_t>(i) * KSectorHeads::kBytes;
        const __m256i heads = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i equal = _mm256_cmpeq_epi64(_mm256_and_si256(heads, mask), value);
        // One bit per head, the lowest for the first, so counting trailing zeros gives the
        // earliest match: hits 1100 in binary means i + 2.
        const auto hits = static_cast<uint32_t>(_mm256_movemask_pd(_mm256_castsi256_pd(equal)));
        if (hits != 0)
            return i + __builtin_ctz(hits);
    }
    // At most three heads are left here; a wider load would read past the end of the heads.
    return NextMatchScalar(pHeads, i, nCount, u64Mask, u64Value);
}
#endif

bool InNibbleSet(uint8_t b, const KSectorHeads::tagNibbleSet& set)
{
    return (set.low[b & 15] & set.high[b >> 4]) != 0;
}

int32_t NextByteInScalar(const uint8_t* pHeads, int32_t i, int32_t nCount, int32_t nOffset,
                         const KSectorHeads::tagNibbleSet& set)
{
    while (i < nCount && !InNibbleSet(pHeads[static_cast<size_t>(i) * KSectorHeads::kBytes + nOffset], set))
        ++i;
    return i;
}

#if defined(__x86_64__) || defined(__i386__)
// Four heads at a time: every byte is tested, and only those at nOffset are kept.
__attribute__((target("avx2"))) int32_t NextByteInAvx2(const uint8_t* pHeads, int32_t i, int32_t nCount,
                                                         int32_t nOffset, const KSectorHeads::tagNibbleSet& set)
{
    // The shuffle looks up within each 128-bit half separately, so both halves need the whole
    // 16-entry table.
    const __m256i low = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(set.low)));
    const __m256i high = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(set.high)));
    const __m256i halves = _mm256_set1_epi8(0x0F);
    const uint32_t kept = 0x01010101u << nOffset;
    for (; i + 4 <= nCount; i += 4) {
        const __m256i v =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pHeads + static_cast<size_t>(i) * KSectorHeads::kBytes));
        const __m256i lowBits = _mm256_shuffle_epi8(low, _mm256_and_si256(v, halves));
        // The shift works on 16-bit units and pulls in bits of the neighbouring byte; the mask
        // removes them.
        const __m256i highBits = _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(v, 4), halves));
        const __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(lowBits, highBits), _mm256_setzero_si256());
        // One bit per byte, eight per head. With nOffset 2, kept is 0x04040404; a hit at bit 18
        // gives 18 / 8 = 2, the third head.
        const uint32_t hits = ~static_cast<uint32_t>(_mm256_movemask_epi8(none)) & kept;
        if (hits != 0)
            return i + __builtin_ctz(hits) / KSectorHeads::kBytes;
    }
    return NextByteInScalar(pHeads, i, nCount, nOffset, set);
}
#endif

}  // namespace

int32_t KSectorHeads::NextByteIn(const uint8_t* pHeads, int32_t i, int32_t nCount, int32_t nOffset,
                                 const tagNibbleSet& set)
{
    // Returning i unchanged lets the sector through to the header test instead of skipping it.
    if (nOffset < 0 || nOffset >= kBytes)
        return i;
#if defined(__x86_64__) || defined(__i386__)
    if (rawbytes::HaveAvx2())
        return NextByteInAvx2(pHeads, i, nCount, nOffset, set);
#endif
    return NextByteInScalar(pHeads, i, nCount, nOffset, set);
}

int32_t KSectorHeads::NextMatch(const uint8_t* pHeads, int32_t i, int32_t nCount, uint64_t u64Mask, uint64_t u64Value)
{
#if defined(__x86_64__) || defined(__i386__)
    if (rawbytes::HaveAvx2())
        return NextMatchAvx2(pHeads, i, nCount, u64Mask, u64Value);
#endif
    return NextMatchScalar(pHeads, i, nCount, u64Mask, u64Value);
}

void KSectorHeads::Forget()
{
    HeadsCache().bValid = false;
}

// For the set 49, 4D, FF (hex), high[4] = 1 and high[15] = 2, while low[9] = low[13] = 1 and
// low[15] = 2. Byte 4D gives 1 & 1, a member; 4F gives 2 & 1 = 0, not one.
void KRawTypeBase::MakeQuickNibbles()
{
    // Each high half that the set holds takes one bit; a low half holds the bits of the high halves it is set with.
    KSectorHeads::tagNibbleSet set{};
    int32_t halves = 0;
    for (int32_t b = 0; b < 256; ++b) {
        if (!ByteMatches(static_cast<uint8_t>(b)))
            continue;
        const int32_t high = b >> 4;
        if (set.high[high] == 0) {
            // An entry has only eight bits, so a ninth high half cannot be told apart;
            // ForEachCandidate then falls back to the 256-bit table.
            if (halves == 8) {
                m_bQuickNibbles = false;
                return;
            }
            set.high[high] = static_cast<uint8_t>(1u << halves++);
        }
        set.low[b & 15] = static_cast<uint8_t>(set.low[b & 15] | set.high[high]);
    }
    m_QuickNibbles = set;
    m_bQuickNibbles = halves > 0;
}

void KRawTypeBase::CopyText(const char* pszText, char* pBuffer, int32_t nSize)
{
    if (pszText == nullptr || pBuffer == nullptr || nSize < 1)
        return;
    const size_t room = static_cast<size_t>(nSize) - 1;
    // With nSize 5, "jpg" is copied with one zero after it, while "jpeg" fills all four places and
    // ends properly only if the caller has zeroed the fifth byte.
    const size_t length = ::strnlen(pszText, room);
    std::memcpy(pBuffer, pszText, length);
    std::memset(pBuffer + length, 0, room - length);
}

void KRawTypeBase::GetName(char* pBuffer, int32_t nSize)
{
    CopyText(m_Facts.pszName, pBuffer, nSize);
}

void KRawTypeBase::GetExtension(char* pBuffer, int32_t nSize)
{
    CopyText(m_Facts.pszExtension, pBuffer, nSize);
}

void KRawTypeBase::AddHit(IRawFileArray* pHits, const tagRawFileHit& hit, bool bEndConfirmed)
{
    if (pHits == nullptr)
        return;
    // Past the limit hits are still added but no longer noted, so asking AnswerHitEnds for more
    // than the limit fails.
    if (m_HitEnds.size() < kMostHitEnds) {
        try {
            m_HitEnds.push_back(bEndConfirmed ? 1 : 0);
        } catch (const std::bad_alloc&) {
            // Without its note the hit counts as not confirmed: the answer falls short.
        }
    }
    // The note is stored first, so an Add that calls TakeLastHitEnd takes back this hit's note and
    // not an earlier one's.
    pHits->Add(&hit);
}

bool KRawTypeBase::TakeLastHitEnd()
{
    if (m_HitEnds.empty())
        return false;
    const bool confirmed = m_HitEnds.back() != 0;
    m_HitEnds.pop_back();
    return confirmed;
}

uint32_t KRawTypeBase::AnswerHitEnds(void* pOut, int32_t nSize)
{
    constexpr uint32_t kNotAnswered = 1627;
    uint32_t code = kNotAnswered;
    if (pOut != nullptr && nSize >= 0 && static_cast<size_t>(nSize) <= m_HitEnds.size()) {
        if (nSize > 0)
            std::memcpy(pOut, m_HitEnds.data(), static_cast<size_t>(nSize));
        code = 0;
    }
    // Cleared on failure too, so notes never run over into the next answer. With three notes and
    // nSize 2, the third is dropped.
    m_HitEnds.clear();
    return code;
}

// The object must have been created with new, and must not be touched after this call.
void KRawTypeBase::Release()
{
    delete this;
}

KRawFileType::KRawFileType(const tagRawTypeFacts& facts) : KRawTypeBase(facts)
{
    ResetState();
}

void KRawFileType::ResetState()
{
    m_bInFile = false;
    m_s64StartSector = 0;
    m_s64Size = 0;
    // Drops any limit set earlier. The common BeginScan calls Initiate, which comes here, so
    // SetMaxFileSize has to follow BeginScan to count for that pass.
    m_s64MaxSize = m_Facts.s64DefaultMax;
}

int32_t KRawFileType::Initiate()
{
    ResetState();
    return 1;
}

void KRawFileType::SetMaxFileSize(uint64_t u64Max)
{
    // Without the clamp, 2^63 would turn negative and Report would choose it as the smaller size.
    // Zero is not "no limit": it cuts every hit to 0 bytes.
    constexpr uint64_t kLargest = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    m_s64MaxSize = static_cast<int64_t>(u64Max > kLargest ? kLargest : u64Max);
}

void KRawFileType::StartFile(uint64_t u64Sector, bool bInFile)
{
    m_s64StartSector = u64Sector;
    m_s64Size = 0;
    m_bInFile = bInFile;
}

// Leaves m_bInFile as it is, so closing the file is up to the caller. s64Size must not be
// negative, since it is stored unsigned.
void KRawFileType::Report(IRawFileArray* pHits, int64_t s64Size, bool bEndFound)
{
    if (pHits == nullptr)
        return;
    const int64_t size = s64Size < m_s64MaxSize ? s64Size : m_s64MaxSize;
    const tagRawFileHit hit{m_s64StartSector, static_cast<uint64_t>(size)};
    // With a maximum of 4096, a found size of 5000 is reported as 4096 and unconfirmed; exactly
    // 4096 stays confirmed.
    AddHit(pHits, hit, bEndFound && size == s64Size);
}
