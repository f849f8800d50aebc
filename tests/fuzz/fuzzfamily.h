// What the per-family fuzz targets share: the input is a volume (after two control bytes), every type of the
// family scans it as one pass in buffers, and reads beyond a buffer go to a volume made of the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "contract/rawcontract.h"
#include "plugin/core/krawfiletype.h"
#include "plugin/krawfiletypefactory.h"
#include "tests/support/rawfakes.h"

namespace fuzzfamily {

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
    // Sectors past the input read as zeros up to twice its length; beyond that reads fail.
    testsupport::FakeVolumeIO volume = testsupport::BytesVolume(body, length, static_cast<uint32_t>(bytes), 2 * length + 65536 + 1, failSome);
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
