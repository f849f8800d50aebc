// Small fakes of the plug-in contract for fuzz targets and benchmarks, which link no test library. Header only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "contract/rawcontract.h"
#include "kernel/device/ideviceio.h"

namespace testsupport {

// A read-only volume over bytes held elsewhere: sectors past the bytes read as zeros, as on a larger disk, and
// reads that run past a chosen byte offset fail with 1100 (end of media), as at a device's end; with
// bFailEverySeventh, so does every read whose first sector is a multiple of 7. It has no geometry unless one is
// set.
class KBytesVolume : public IVolumeIO {
public:
    KBytesVolume(const uint8_t* pData, size_t nSize, uint32_t u32BytesPerSector, uint64_t u64FailFrom,
                 bool bFailEverySeventh = false)
        : m_pData(pData), m_nSize(nSize), m_u32Bytes(u32BytesPerSector), m_u64FailFrom(u64FailFrom),
          m_bFailEverySeventh(bFailEverySeventh)
    {
    }
    uint32_t ReadSectors(uint64_t u64First, void* pBuffer, uint32_t u32Count) override
    {
        if (u64First > (1ULL << 40) || (u64First + u32Count) * m_u32Bytes > m_u64FailFrom ||
            (m_bFailEverySeventh && u64First % 7 == 0))
            return 1100;
        auto* out = static_cast<uint8_t*>(pBuffer);
        const uint64_t start = u64First * m_u32Bytes;
        const uint64_t bytes = static_cast<uint64_t>(u32Count) * m_u32Bytes;
        const uint64_t held = start < m_nSize ? std::min<uint64_t>(bytes, m_nSize - start) : 0;
        if (held != 0)
            std::copy_n(m_pData + start, held, out);
        std::fill(out + held, out + bytes, uint8_t{0});
        return 0;
    }
    uint32_t GetDeviceType(uint32_t& u32Type) override
    {
        u32Type = 3;
        return 0;
    }
    uint32_t GetVolumeKind(uint32_t& u32Kind) override
    {
        u32Kind = 1;
        return 0;
    }
    // GetGeometry answers with the sector size and this many sectors.
    void SetTotalSectors(uint64_t u64Total) { m_u64Total = u64Total; }
    uint32_t GetGeometry(tagDeviceGeometry& geometry) override
    {
        if (m_u64Total == 0)
            return 1627;
        geometry = tagDeviceGeometry{};
        geometry.u32BytesPerSector = m_u32Bytes;
        geometry.u64TotalSectors = m_u64Total;
        geometry.u64TotalSectors512 = m_u64Total * m_u32Bytes / 512;
        return 0;
    }
    uint32_t GetDeviceName(std::string& strName) override
    {
        strName.clear();
        return 0;
    }
    bool IsRemovable() override { return false; }
    uint32_t GetVolumeIndex() override { return 0; }
    uint32_t GetDriveLetter(std::string& strLetter) override
    {
        strLetter.clear();
        return 0;
    }
    bool Open(const tagVolumeInfo&, uint32_t) override { return true; }

private:
    const uint8_t* m_pData;
    size_t m_nSize;
    uint32_t m_u32Bytes;
    uint64_t m_u64FailFrom;
    bool m_bFailEverySeventh;
    uint64_t m_u64Total = 0;
};

// A hit list that only counts.
class KCountingHits final : public IRawFileArray {
public:
    void Clear() override { count = 0; }
    void Add(const tagRawFileHit*) override { ++count; }
    int32_t GetCount() override { return count; }
    bool GetAt(int32_t, tagRawFileHit*) override { return false; }
    int32_t count = 0;
};

}  // namespace testsupport
