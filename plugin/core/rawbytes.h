// Small, bounds-aware helpers for reading fixed fields out of sector bytes. Callers check that the field lies inside
// the bytes they hold; the search helpers never look past the length they are given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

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

inline uint64_t U64BE(const uint8_t* p)
{
    return (static_cast<uint64_t>(U32BE(p)) << 32) | U32BE(p + 4);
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

// Whether the processor runs AVX2 instructions: the searches then look at 32 bytes at a time.
bool HaveAvx2();

// Three bytes that stand at fixed distances from a place: b0 at it, b1 at o1 and b2 at o2 bytes after it. The byte
// at o2 is compared with the bits of u2Set set (0x20 takes both cases of a lower-case letter b2).
struct tagTriple {
    uint8_t b0;
    int32_t o1;
    uint8_t b1;
    int32_t o2;
    uint8_t b2;
    uint8_t u2Set;
};

// The first place k from 0 to nLast at which the three bytes stand; -1 when there is none. The caller holds the
// bytes up to nLast + the larger distance. Sixteen or thirty-two places are looked at a time: the quick filter of
// the marker searches, whose candidates are then compared whole.
int64_t FindTriple(const uint8_t* p, int64_t nLast, const tagTriple& t);

// The first offset k with k < nLimit and k + nPattern <= nLength at which the pattern stands; -1 when there is none.
// The usual end-marker rule "the first k with k + m < bytes per sector" is nLimit = bytes per sector - m.
int64_t FindBytes(const uint8_t* p, int64_t nLength, const void* pattern, int64_t nPattern, int64_t nLimit);

}  // namespace rawbytes
