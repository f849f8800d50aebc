// Fuzzes the media and markup file types: the input is a volume, scanned by each type of the family in buffers
// whose length the input chooses, in one pass; the types read past the buffers through a volume made of the same
// bytes (zeros past them, then failed reads), as the stream reader does for them.
//
// Input: byte 0 chooses the sector size, byte 1 the sectors per buffer and the maximum set on the type, the rest
// is the volume.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "contract/rawcontract.h"
#include "plugin/krawfiletypefactory.h"
#include "tests/support/rawfakes.h"

namespace {

// Checks what every hit must hold: a start inside the volume scanned.
class KCheckedHits : public IRawFileArray {
public:
    explicit KCheckedHits(uint64_t sectors) : m_u64Sectors(sectors) {}
    void Clear() override {}
    void Add(const tagRawFileHit* hit) override
    {
        if (hit == nullptr || hit->u64FirstSector >= m_u64Sectors)
            __builtin_trap();
    }
    int32_t GetCount() override { return 0; }
    bool GetAt(int32_t, tagRawFileHit*) override { return false; }

private:
    uint64_t m_u64Sectors;
};

// The media and markup types, by factory index.
constexpr int32_t kFamily[] = {14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 43, 52};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    static const int32_t kSizes[] = {512, 4096, 256, 2048, 1024, 300, 32768, 520};
    const int32_t bytes = kSizes[data[0] & 7];
    const uint32_t perBuffer = 1 + (data[1] & 15);
    const uint8_t* body = data + 2;
    const size_t length = size - 2;
    // Sectors past the input read as zeros up to twice its length and 64 KiB more; later ones fail.
    testsupport::FakeVolumeIO volume = testsupport::BytesVolume(body, length, static_cast<uint32_t>(bytes), 2 * length + 65536);
    std::vector<uint8_t> sectors(body, body + length - length % static_cast<size_t>(bytes));
    const int32_t count = static_cast<int32_t>(sectors.size() / static_cast<size_t>(bytes));

    KRawFileTypeFactory& factory = KRawFileTypeFactory::Instance();
    for (int32_t index : kFamily) {
        IRawFileType* type = factory.GetAt(index);
        if (type == nullptr)
            continue;
        KCheckedHits hits(static_cast<uint64_t>(count));
        type->BeginScan();
        if (data[1] & 0x80)
            type->SetMaxFileSize(static_cast<uint64_t>(data[1]) << 10);
        // One pass in buffers of perBuffer sectors; with bit 6 set, every third buffer is skipped as unreadable.
        int32_t buffer = 0;
        for (int32_t first = 0; first < count; first += static_cast<int32_t>(perBuffer), ++buffer) {
            if ((data[1] & 0x40) && buffer % 3 == 1)
                continue;
            const int32_t n = count - first < static_cast<int32_t>(perBuffer) ? count - first
                                                                               : static_cast<int32_t>(perBuffer);
            const tagRawScanBuffer scan{static_cast<uint64_t>(first),
                                        sectors.data() + static_cast<size_t>(first) * static_cast<size_t>(bytes), n,
                                        bytes, &volume};
            type->ScanThisFileType(&scan, &hits);
        }
        type->EndScan();
        type->Release();
    }
    return 0;
}
