/*
 * Finds the first place where three spaced bytes or a whole pattern stand. FindBytes makes a
 * triple from the pattern's first, an early and its last byte, takes candidates from FindTriple
 * and compares each one whole. FindTriple picks the 32-byte, 16-byte or byte-by-byte search by
 * build and processor; the vector loops leave the places that fill no block to the scalar search,
 * so the result is the same either way.
 */
#include "plugin/core/rawbytes.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define RAWBYTES_X86 1
#endif

namespace rawbytes {

namespace {

// The places from k to nLast at which the three bytes stand, one by one (the caller's bytes reach nLast + o2).
int64_t FindTripleScalar(const uint8_t* p, int64_t k, int64_t nLast, const tagTriple& t)
{
    for (; k <= nLast; ++k) {
        // The count ends the search at nLast, so the reads at o1 and o2 below stay within nLast
        // plus the larger distance.
        const void* first = std::memchr(p + k, t.b0, static_cast<size_t>(nLast - k + 1));
        if (first == nullptr)
            return -1;
        k = static_cast<const uint8_t*>(first) - p;
        if (p[k + t.o1] == t.b1 && (p[k + t.o2] | t.u2Set) == t.b2)
            return k;
    }
    return -1;
}

#if defined(RAWBYTES_X86)

int64_t FindTripleSse2(const uint8_t* p, int64_t nLast, const tagTriple& t)
{
    const __m128i b0 = _mm_set1_epi8(static_cast<char>(t.b0));
    const __m128i b1 = _mm_set1_epi8(static_cast<char>(t.b1));
    const __m128i b2 = _mm_set1_epi8(static_cast<char>(t.b2));
    const __m128i set2 = _mm_set1_epi8(static_cast<char>(t.u2Set));
    int64_t k = 0;
    // A block needs all 16 places within nLast: with nLast = 20 one block covers 0 to 15 and the
    // scalar search takes 16 to 20.
    for (; k + 15 <= nLast; k += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + t.o1));
        const __m128i z = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + t.o2)), set2);
        const __m128i hits =
            _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(x, b0), _mm_cmpeq_epi8(y, b1)), _mm_cmpeq_epi8(z, b2));
        const auto mask = static_cast<uint32_t>(_mm_movemask_epi8(hits));
        // Bit i stands for place k + i, so the lowest set bit is the first hit: mask 0x0108 gives
        // k + 3.
        if (mask != 0)
            return k + __builtin_ctz(mask);
    }
    return FindTripleScalar(p, k, nLast, t);
}

// Compiled for AVX2 whatever the rest of the build targets, so it may run only after HaveAvx2 has
// returned true.
__attribute__((target("avx2"))) int64_t FindTripleAvx2(const uint8_t* p, int64_t nLast, const tagTriple& t)
{
    const __m256i b0 = _mm256_set1_epi8(static_cast<char>(t.b0));
    const __m256i b1 = _mm256_set1_epi8(static_cast<char>(t.b1));
    const __m256i b2 = _mm256_set1_epi8(static_cast<char>(t.b2));
    const __m256i set2 = _mm256_set1_epi8(static_cast<char>(t.u2Set));
    int64_t k = 0;
    for (; k + 31 <= nLast; k += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k + t.o1));
        const __m256i z = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k + t.o2)), set2);
        const __m256i hits = _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi8(x, b0), _mm256_cmpeq_epi8(y, b1)),
                                              _mm256_cmpeq_epi8(z, b2));
        const auto mask = static_cast<uint32_t>(_mm256_movemask_epi8(hits));
        if (mask != 0)
            return k + __builtin_ctz(mask);
    }
    return FindTripleScalar(p, k, nLast, t);
}

#endif

}  // namespace

bool HaveAvx2()
{
#if defined(RAWBYTES_X86)
    static const bool s_bAvx2 = __builtin_cpu_supports("avx2") != 0;
    return s_bAvx2;
#else
    return false;
#endif
}

int64_t FindTriple(const uint8_t* p, int64_t nLast, const tagTriple& t)
{
    if (p == nullptr || nLast < 0 || t.o1 < 0 || t.o2 < 0)
        return -1;
#if defined(RAWBYTES_X86)
    return HaveAvx2() ? FindTripleAvx2(p, nLast, t) : FindTripleSse2(p, nLast, t);
#else
    return FindTripleScalar(p, 0, nLast, t);
#endif
}

int64_t FindBytes(const uint8_t* p, int64_t nLength, const void* pattern, int64_t nPattern, int64_t nLimit)
{
    if (p == nullptr || pattern == nullptr || nPattern <= 0 || nLength < nPattern)
        return -1;
    int64_t last = nLength - nPattern;
    // The smaller bound wins: nLength 512, nPattern 5 and nLimit 510 give 507, not 509. An nLimit
    // of 0 leaves no place.
    if (nLimit - 1 < last)
        last = nLimit - 1;
    if (last < 0)
        return -1;
    const auto* pat = static_cast<const uint8_t*>(pattern);
    if (nPattern == 1) {
        const void* hit = std::memchr(p, pat[0], static_cast<size_t>(last + 1));
        return hit != nullptr ? static_cast<const uint8_t*>(hit) - p : -1;
    }
    // The first, an early and the last byte of the pattern pick the places that are compared whole; in UTF-16
    // text the second byte is mostly 0, so the third is taken then.
    const int32_t o1 = nPattern >= 4 && pat[1] == 0 ? 2 : 1;
    // The last byte has the largest distance, so the filter reads no further than last + nPattern
    // - 1, which is inside nLength.
    const tagTriple triple{pat[0], o1, pat[o1], static_cast<int32_t>(nPattern - 1), pat[nPattern - 1], 0};
    for (int64_t k = 0; k <= last; ++k) {
        const int64_t found = FindTriple(p + k, last - k, triple);
        if (found < 0)
            return -1;
        // found counts from p + k. After a failed compare, ++k resumes one place on, so
        // overlapping candidates are still seen.
        k += found;
        if (std::memcmp(p + k, pat, static_cast<size_t>(nPattern)) == 0)
            return k;
    }
    return -1;
}

}  // namespace rawbytes
