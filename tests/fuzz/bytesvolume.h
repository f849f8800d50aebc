// A volume over bytes in memory, for the programs that do without the test support library (fuzz targets and
// benchmarks): the bytes as sectors; sectors past them read as zeros up to twice their length and 64 KiB more,
// later ones fail, so a fuzz target takes both the zero-filled and the failed reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "contract/rawcontract.h"

class KBytesVolume : public IVolumeIO {
public:
    KBytesVolume(const uint8_t* data, size_t size, uint32_t bytesPerSector)
        : m_pData(data), m_Size(size), m_u32Bytes(bytesPerSector)
    {
    }
    uint32_t ReadSectors(uint64_t first, void* buffer, uint32_t count) override
    {
        const uint64_t limit = (2 * m_Size + 65536) / m_u32Bytes;
        if (first > limit || count > limit - first)
            return 1100;
        const uint64_t start = first * m_u32Bytes;
        const uint64_t bytes = static_cast<uint64_t>(count) * m_u32Bytes;
        auto* out = static_cast<uint8_t*>(buffer);
        for (uint64_t i = 0; i < bytes; ++i)
            out[i] = start + i < m_Size ? m_pData[start + i] : 0;
        return 0;
    }
    uint32_t GetDeviceType(uint32_t& type) override { type = 3; return 0; }
    uint32_t GetVolumeKind(uint32_t& kind) override { kind = 1; return 0; }
    uint32_t GetGeometry(tagDeviceGeometry&) override { return 1627; }
    uint32_t GetDeviceName(std::string& name) override { name.clear(); return 0; }
    bool IsRemovable() override { return false; }
    uint32_t GetVolumeIndex() override { return 0; }
    uint32_t GetDriveLetter(std::string& letter) override { letter.clear(); return 0; }
    bool Open(const tagVolumeInfo&, uint32_t) override { return true; }

private:
    const uint8_t* m_pData;
    size_t m_Size;
    uint32_t m_u32Bytes;
};
