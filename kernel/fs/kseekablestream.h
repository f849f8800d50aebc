// What both read streams share: a size, a position that Seek moves, and a name in UTF-8 and UTF-16.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/fs/ioutstream.h"

class KSeekableStream : public IOutStream {
public:
    uint32_t GetSize(uint64_t* pSize) override;
    uint32_t GetName(std::string* pName) override;
    // Stores the name and its UTF-16 form, cut to 519 units.
    uint32_t SetName(const std::string& name) override;
    const char* GetNameA() override { return m_strName.c_str(); }
    const char16_t* GetNameW() override { return m_wstrName.c_str(); }
    // 1 when 0 <= target <= size (seeking to exactly the size is allowed); 4 when out of range, with the position
    // kept and reported as the new one; 2 for an unknown origin.
    uint32_t Seek(uint32_t origin, int64_t offset, uint64_t* pNewPosition) override;

    static constexpr size_t kMaxWideName = 519;

protected:
    uint64_t m_u64Size = 0;
    uint64_t m_u64Position = 0;

private:
    std::string m_strName;
    std::u16string m_wstrName;
};
