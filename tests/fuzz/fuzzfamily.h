// What the per-family fuzz targets share: the input is a volume (after two control bytes), every type of the
// family scans it as one pass in buffers, and reads beyond a buffer go to a volume made of the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "contract/rawcontract.h"
#include "plugin/krawfiletype.h"
#include "plugin/krawfiletypefactory.h"

namespace fuzzfamily {

class KBytesVolume : public IVolumeIO {
public:
    KBytesVolume(const uint8_t* data, size_t size, uint32_t bytesPerSector, bool failSome)
        : m_pData(data), m_Size(size), m_u32Bytes(bytesPerSector), m_bFailSome(failSome)
    {
    }
    // Sectors past the input read as zeros up to twice its length; beyond that reads fail, and so, when asked
    // for, does every read whose first sector is a multiple of 7.
    uint32_t ReadSectors(uint64_t first, void* buffer, uint32_t count) override
    {
        const uint64_t start = first * m_u32Bytes;
        const uint64_t bytes = static_cast<uint64_t>(count) * m_u32Bytes;
        if (first > (1ULL << 40) || start > 2 * m_Size + 65536 || (m_bFailSome && first % 7 == 0))
            return 1117;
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
    bool m_bFailSome;
};

class KCheckedHits : public IRawFileArray {
public:
    KCheckedHits(uint64_t sectors, uint64_t max) : m_u64Sectors(sectors), m_u64Max(max) {}
    void Clear() override {}
    // A hit starts at a sector of the pass and never exceeds the type's maximum (0: none kept).
    void Add(const tagRawFileHit* hit) override
    {
        if (hit->u64FirstSector >= m_u64Sectors || (m_u64Max != 0 && hit->u64Size > m_u64Max))
            __builtin_trap();
    }
    int32_t GetCount() override { return 0; }
    bool GetAt(int32_t, tagRawFileHit*) override { return false; }

private:
    uint64_t m_u64Sectors;
    uint64_t m_u64Max;
};

// Control byte 0: sector size (low 3 bits), volume reads that fail (bit 3), a small maximum (bit 4). Control
// byte 1: sectors per buffer, 1 to 64.
inline void RunFamily(const uint8_t* data, size_t size, const std::vector<int32_t>& family)
{
    if (size < 3)
        return;
    static const int32_t kSizes[] = {512, 4096, 256, 2048, 1024, 128, 32768, 520};
    const int32_t bytes = kSizes[data[0] & 7];
    const bool failSome = (data[0] & 8) != 0;
    const uint64_t smallMax = (data[0] & 16) != 0 ? 3000 : 0;
    const int32_t chunk = 1 + data[1] % 64;
    const uint8_t* body = data + 2;
    const size_t length = size - 2;
    KBytesVolume volume(body, length, static_cast<uint32_t>(bytes), failSome);
    const uint64_t sectors = length / static_cast<size_t>(bytes);

    KRawFileTypeFactory& factory = KRawFileTypeFactory::Instance();
    for (int32_t index : family) {
        IRawFileType* type = factory.GetAt(index);
        if (type == nullptr)
            continue;
        type->BeginScan();
        if (smallMax != 0)
            type->SetMaxFileSize(smallMax);
        // Every type of the factory is a KRawTypeBase; 0 for the types that keep no maximum.
        const int64_t max = static_cast<KRawTypeBase*>(type)->GetMaxFileSize();
        KCheckedHits hits(sectors, static_cast<uint64_t>(max));
        for (uint64_t first = 0; first < sectors; first += static_cast<uint64_t>(chunk)) {
            const uint64_t count = sectors - first < static_cast<uint64_t>(chunk) ? sectors - first : chunk;
            // Each buffer a block of its own, so that a read past it shows.
            std::vector<uint8_t> buffer(body + first * static_cast<uint64_t>(bytes),
                                        body + (first + count) * static_cast<uint64_t>(bytes));
            const tagRawScanBuffer scan{first, buffer.data(), static_cast<int32_t>(count), bytes, &volume};
            type->ScanThisFileType(&scan, &hits);
        }
        type->EndScan();
        type->Release();
    }
}

}  // namespace fuzzfamily
