// A bit array with a 64-bit index. Bit i lives in byte i / 8 under the mask 1 << (i % 8).
#pragma once

#include <cstdint>

class KBitmap {
public:
    KBitmap() = default;
    virtual ~KBitmap();
    KBitmap(const KBitmap&) = delete;
    KBitmap& operator=(const KBitmap&) = delete;

    // Makes count zeroed bits. A count that is 0 or negative as a signed number gives false and keeps the old
    // bitmap; an allocation failure gives false and an empty bitmap.
    bool Create(uint64_t count);
    // False, and no change, for an index outside 0..last.
    bool SetBit(uint64_t index, bool value);
    // The byte masked with the bit's mask: nonzero (not necessarily 1) when set; 0 out of range.
    uint32_t GetBit(uint64_t index) const;
    bool Free();

    int64_t GetLastIndex() const { return m_s64LastIndex; }
    uint32_t GetByteLength() const { return m_u32ByteLength; }

private:
    bool InRange(uint64_t index) const
    {
        return static_cast<int64_t>(index) >= 0 && static_cast<int64_t>(index) <= m_s64LastIndex &&
               m_pBits != nullptr;
    }

    uint8_t* m_pBits = nullptr;
    uint32_t m_u32ByteLength = 0;
    int64_t m_s64LastIndex = 0;
};
