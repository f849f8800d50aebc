/*
 * Turns numbers into little-endian bytes and moves them through the storage, whatever the host's
 * byte order. Each typed call goes through Number to Bytes, the one place where the storage is
 * called and m_bOk is cleared. Callers can thus chain many calls and check Ok() once at the end.
 */
#include "kernel/base/kstoragestream.h"

#include <algorithm>
#include <climits>
#include <cstring>


namespace {
// The storage takes signed 32-bit lengths, so larger runs are split.
constexpr size_t kMaxPiece = static_cast<size_t>(INT32_MAX);
}

namespace {
// A number as its little-endian bytes, and back.
template <class T>
void PutNumber(uint8_t* p, T v)
{
    // The 16-bit value 0x1234 is stored as 0x34, 0x12.
    for (size_t i = 0; i < sizeof(T); ++i)
        p[i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
}

template <class T>
T GetNumber(const uint8_t* p)
{
    uint64_t v = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return static_cast<T>(v);
}
}  // namespace

template <class T>
bool KStorageWriter::Number(T v)
{
    uint8_t b[sizeof(T)];
    PutNumber(b, v);
    return Bytes(b, sizeof b);
}

template <class T>
bool KStorageReader::Number(T& v)
{
    uint8_t b[sizeof(T)] = {};
    // The result can be ignored: on failure b is zeroed, so v becomes 0.
    Bytes(b, sizeof b);
    v = GetNumber<T>(b);
    return m_bOk;
}

bool KStorageWriter::U16(uint16_t v) { return Number(v); }
bool KStorageWriter::U32(uint32_t v) { return Number(v); }
bool KStorageWriter::U64(uint64_t v) { return Number(v); }
bool KStorageReader::U16(uint16_t& v) { return Number(v); }
bool KStorageReader::U32(uint32_t& v) { return Number(v); }
bool KStorageReader::U64(uint64_t& v) { return Number(v); }

bool KStorageWriter::Bytes(const void* p, size_t n)
{
    const auto* src = static_cast<const uint8_t*>(p);
    while (m_bOk && n > 0) {
        auto piece = static_cast<int32_t>(std::min(n, kMaxPiece));
        uint32_t done = 0;
        // A short write counts as failure even when the storage returns true.
        if (!m_pStorage->Write(src, piece, done) || done != static_cast<uint32_t>(piece))
            m_bOk = false;
        src += piece;
        n -= static_cast<size_t>(piece);
    }
    return m_bOk;
}

bool KStorageReader::Bytes(void* p, size_t n)
{
    auto* dst = static_cast<uint8_t*>(p);
    while (n > 0) {
        auto piece = static_cast<int32_t>(std::min(n, kMaxPiece));
        uint32_t done = 0;
        if (m_bOk && (!m_pStorage->Read(dst, piece, done) || done != static_cast<uint32_t>(piece)))
            m_bOk = false;
        if (!m_bOk) {
            // Clears the whole remainder, including what a short read had already placed in this
            // piece.
            std::memset(dst, 0, n);
            return false;
        }
        dst += piece;
        n -= static_cast<size_t>(piece);
    }
    return m_bOk;
}
