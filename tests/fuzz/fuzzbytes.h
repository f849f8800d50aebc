// The fuzz input as a saved-state stream: reads deliver the bytes in order (fewer at the end), writes are kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/base/kstoragemanager.h"

namespace fuzzbytes {

class Bytes : public IStorageManager {
public:
    Bytes(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    bool Read(void* pDest, int32_t nLength, uint32_t& u32Done) override
    {
        size_t n = nLength < 0 ? 0 : static_cast<size_t>(nLength);
        n = n < m_Size - m_Pos ? n : m_Size - m_Pos;
        if (n > 0)
            std::memcpy(pDest, m_Data + m_Pos, n);
        m_Pos += n;
        u32Done = static_cast<uint32_t>(n);
        return true;
    }
    bool Write(const void* pSource, int32_t nLength, uint32_t& u32Done) override
    {
        const auto* p = static_cast<const uint8_t*>(pSource);
        m_Out.insert(m_Out.end(), p, p + (nLength < 0 ? 0 : nLength));
        u32Done = static_cast<uint32_t>(nLength < 0 ? 0 : nLength);
        return true;
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Pos = 0;
    std::vector<uint8_t> m_Out;
};

}  // namespace fuzzbytes
