// An IVolumeIO over bytes in memory for kernel tests: chosen sectors fail, and every read is counted.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "contract/rawcontract.h"

namespace testsupport {

class MemoryVolumeIO : public IVolumeIO {
public:
    MemoryVolumeIO(std::vector<uint8_t> bytes, uint32_t bytesPerSector = 512);

    uint32_t ReadSectors(uint64_t u64FirstSector, void* pBuffer, uint32_t u32Count) override;
    uint32_t GetDeviceType(uint32_t& u32Type) override;
    uint32_t GetVolumeKind(uint32_t& u32Kind) override;
    uint32_t GetGeometry(tagDeviceGeometry& geometry) override;
    uint32_t GetDeviceName(std::string& strName) override;
    bool IsRemovable() override { return false; }
    uint32_t GetVolumeIndex() override { return m_u32Index; }
    uint32_t GetDriveLetter(std::string& strLetter) override;
    bool Open(const tagVolumeInfo&, uint32_t) override { return true; }

    // Reads that touch one of these sectors fail with 1117 (and deliver nothing).
    std::set<uint64_t> failingSectors;
    // Every ReadSectors call: {first sector, count}.
    std::vector<std::pair<uint64_t, uint32_t>> reads;
    uint32_t deviceType = 3;
    uint32_t geometryError = 0;   // non-zero: GetGeometry fails with it
    uint32_t m_u32Index = 0;

    std::vector<uint8_t>& Bytes() { return m_Bytes; }
    uint64_t SectorCount() const { return m_Bytes.size() / m_u32BytesPerSector; }

private:
    std::vector<uint8_t> m_Bytes;
    uint32_t m_u32BytesPerSector;
};

// Bytes that differ from sector to sector and from byte to byte: byte i of the volume is a function of i.
std::vector<uint8_t> PatternBytes(size_t count);

}  // namespace testsupport
