// Bounds-checked little-endian reading of on-disk structures held in memory.
//
// LeReader is a view of bytes that cannot be read past its end: every offset and count is 64-bit and checked
// without overflow, and a read that does not lie wholly inside the view fails. LeCursor walks a view in order
// (run lists, directory entries) and remembers the first failure. Neither owns the bytes nor ever writes them.
#pragma once

#include <cstddef>
#include <bit>
#include <cstdint>
#include <cstring>

class LeReader {
public:
    constexpr LeReader() = default;
    // A null pointer gives an empty view whatever the size.
    constexpr LeReader(const uint8_t* data, uint64_t size) : m_pData(data), m_u64Size(data != nullptr ? size : 0) {}

    const uint8_t* Data() const { return m_pData; }
    uint64_t Size() const { return m_u64Size; }
    bool Empty() const { return m_u64Size == 0; }

    // True when the count bytes at offset all lie inside the view (a count of 0 at offset Size() does).
    bool Has(uint64_t offset, uint64_t count) const { return offset <= m_u64Size && count <= m_u64Size - offset; }

    // The count bytes at offset, or null when they do not all lie inside.
    const uint8_t* Bytes(uint64_t offset, uint64_t count) const
    {
        return Has(offset, count) ? m_pData + offset : nullptr;
    }

    // The view of the count bytes at offset; an empty view when they do not all lie inside.
    LeReader Sub(uint64_t offset, uint64_t count) const
    {
        return Has(offset, count) ? LeReader(m_pData + offset, count) : LeReader();
    }
    // The first count bytes, or the whole view when it is shorter.
    LeReader Clip(uint64_t count) const { return LeReader(m_pData, count < m_u64Size ? count : m_u64Size); }

    // An unsigned little-endian number of width bytes (0 to 8) at offset; false, value untouched, when outside.
    bool Get(uint64_t offset, uint32_t width, uint64_t& value) const
    {
        if (width > 8 || !Has(offset, width))
            return false;
        uint64_t v = 0;
        for (uint32_t i = width; i > 0; --i)
            v = (v << 8) | m_pData[offset + i - 1];
        value = v;
        return true;
    }
    bool Get(uint64_t offset, uint8_t& value) const { return GetAs(offset, value); }
    bool Get(uint64_t offset, uint16_t& value) const { return GetAs(offset, value); }
    bool Get(uint64_t offset, uint32_t& value) const { return GetAs(offset, value); }
    bool Get(uint64_t offset, uint64_t& value) const { return GetAs(offset, value); }

    // The same numbers, 0 when outside: for fields whose span the caller has checked with Has, or where 0 is the
    // answer wanted for a missing field.
    uint8_t U8(uint64_t offset) const { return Or0<uint8_t>(offset); }
    uint16_t U16(uint64_t offset) const { return Or0<uint16_t>(offset); }
    uint32_t U32(uint64_t offset) const { return Or0<uint32_t>(offset); }
    uint64_t U64(uint64_t offset) const { return Or0<uint64_t>(offset); }

private:
    template <typename T>
    bool GetAs(uint64_t offset, T& value) const
    {
        if constexpr (std::endian::native == std::endian::little) {
            // The host's own order: one load.
            if (!Has(offset, sizeof(T)))
                return false;
            std::memcpy(&value, m_pData + offset, sizeof(T));
            return true;
        }
        uint64_t v;
        if (!Get(offset, sizeof(T), v))
            return false;
        value = static_cast<T>(v);
        return true;
    }
    template <typename T>
    T Or0(uint64_t offset) const
    {
        T v = 0;
        GetAs(offset, v);
        return v;
    }

    const uint8_t* m_pData = nullptr;
    uint64_t m_u64Size = 0;
};

// Sequential reading of a view. After the first read that does not fit, Ok() is false, the position stays where
// that read began, and every later read gives 0.
class LeCursor {
public:
    explicit LeCursor(LeReader view, uint64_t offset = 0)
        : m_View(view), m_u64Offset(offset), m_bOk(offset <= view.Size())
    {
    }

    bool Ok() const { return m_bOk; }
    uint64_t Offset() const { return m_u64Offset; }
    uint64_t Remaining() const { return m_bOk ? m_View.Size() - m_u64Offset : 0; }

    // An unsigned number of width bytes (0 to 8).
    uint64_t UInt(uint32_t width)
    {
        uint64_t v = 0;
        if (!m_bOk || !m_View.Get(m_u64Offset, width, v)) {
            m_bOk = false;
            return 0;
        }
        m_u64Offset += width;
        return v;
    }
    // A two's-complement number of width bytes (1 to 8), sign-extended; 0 for width 0.
    int64_t SInt(uint32_t width)
    {
        uint64_t v = UInt(width);
        if (width == 0 || width >= 8 || !m_bOk)
            return static_cast<int64_t>(v);
        uint64_t sign = uint64_t{1} << (8 * width - 1);
        return static_cast<int64_t>((v ^ sign) - sign);
    }
    uint8_t U8() { return static_cast<uint8_t>(UInt(1)); }
    uint16_t U16() { return static_cast<uint16_t>(UInt(2)); }
    uint32_t U32() { return static_cast<uint32_t>(UInt(4)); }
    uint64_t U64() { return UInt(8); }

    // Moves on by count bytes; false (and Ok() false) when that leaves the view.
    bool Skip(uint64_t count)
    {
        if (!m_bOk || !m_View.Has(m_u64Offset, count))
            return m_bOk = false;
        m_u64Offset += count;
        return true;
    }

private:
    LeReader m_View;
    uint64_t m_u64Offset;
    bool m_bOk;
};
