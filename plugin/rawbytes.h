// Small, bounds-aware helpers for reading fixed fields out of sector bytes. Callers check that the field lies inside
// the bytes they hold; the search helpers never look past the length they are given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rawbytes {

inline uint16_t U16LE(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t U32LE(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

inline uint64_t U64LE(const uint8_t* p)
{
    return static_cast<uint64_t>(U32LE(p)) | (static_cast<uint64_t>(U32LE(p + 4)) << 32);
}

inline uint16_t U16BE(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

inline uint32_t U32BE(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

// A 32-bit length field as a signed value, widened with its sign: 2 GiB or more becomes negative.
inline int64_t SignedLength(uint32_t u32Length)
{
    return static_cast<int32_t>(u32Length);
}

inline uint8_t AsciiLower(uint8_t c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + ('a' - 'A')) : c;
}

// Compares n bytes, folding ASCII letters only.
inline bool EqualNoCase(const uint8_t* p, const char* text, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (AsciiLower(p[i]) != AsciiLower(static_cast<uint8_t>(text[i])))
            return false;
    return true;
}

// A fixed text, its length without the terminator, and the code it stands for (a table of names to look for).
struct CodedText {
    const char* text;
    size_t length;
    int32_t code;
};

template <size_t N>
constexpr CodedText Coded(const char (&text)[N], int32_t code)
{
    return {text, N - 1, code};
}

// The first offset k with k < nLimit and k + nPattern <= nLength at which the pattern stands; -1 when there is none.
// The usual end-marker rule "the first k with k + m < bytes per sector" is nLimit = bytes per sector - m.
inline int64_t FindBytes(const uint8_t* p, int64_t nLength, const void* pattern, int64_t nPattern, int64_t nLimit)
{
    if (p == nullptr || nPattern <= 0 || nLength < nPattern)
        return -1;
    int64_t last = nLength - nPattern;
    if (nLimit - 1 < last)
        last = nLimit - 1;
    if (last < 0)
        return -1;
    const auto* pat = static_cast<const uint8_t*>(pattern);
    int64_t k = 0;
#if defined(__SSE2__)
    // Sixteen places at a time: a place is a candidate when both the pattern's first and its last byte stand
    // there; only candidates are compared whole. Much faster than stopping at every copy of the first byte in
    // text, where it is common.
    if (nPattern >= 2) {
        const __m128i firstByte = _mm_set1_epi8(static_cast<char>(pat[0]));
        const __m128i lastByte = _mm_set1_epi8(static_cast<char>(pat[nPattern - 1]));
        for (; k + 15 <= last; k += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + nPattern - 1));
            unsigned mask = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, firstByte), _mm_cmpeq_epi8(b, lastByte))));
            while (mask != 0) {
                const int64_t at = k + __builtin_ctz(mask);
                if (std::memcmp(p + at + 1, pat + 1, static_cast<size_t>(nPattern - 2)) == 0)
                    return at;
                mask &= mask - 1;
            }
        }
    }
#endif
    // memchr finds each candidate first byte; only those are compared whole.
    for (; k <= last; ++k) {
        const void* first = std::memchr(p + k, pat[0], static_cast<size_t>(last - k + 1));
        if (first == nullptr)
            return -1;
        k = static_cast<const uint8_t*>(first) - p;
        if (std::memcmp(p + k, pat, static_cast<size_t>(nPattern)) == 0)
            return k;
    }
    return -1;
}

}  // namespace rawbytes
