// An IStorageManager over bytes in memory, for saved-state round trips in tests.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/base/kstoragemanager.h"

namespace testsupport {

class MemoryStorage : public IStorageManager {
public:
    MemoryStorage() = default;
    explicit MemoryStorage(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)) {}

    // Reads from the read position on; fewer bytes at the end.
    bool Read(void* pDest, int32_t nLength, uint32_t& u32Done) override;
    // Appends; after writeLimit bytes in all, writes take nothing more.
    bool Write(const void* pSource, int32_t nLength, uint32_t& u32Done) override;

    std::vector<uint8_t>& Bytes() { return m_Bytes; }
    size_t ReadPosition() const { return m_ReadPosition; }
    size_t writeLimit = SIZE_MAX;

private:
    std::vector<uint8_t> m_Bytes;
    size_t m_ReadPosition = 0;
};

}  // namespace testsupport
