// Fuzzes the office document types: the input is a volume that every type of the family scans as one pass, in
// buffers of a few sectors (so open files and the shared scanners' hit lists carry across them), and a compound-file
// reader then reads the volume from its first sector through the stream reader, past a one-sector buffer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "contract/rawcontract.h"
#include "plugin/office/kcompoundfilereader.h"
#include "plugin/krawfiletypefactory.h"
#include "plugin/core/krawstreamreader.h"
#include "tests/support/rawfakes.h"

namespace {

// Checks what every hit must be: inside the volume's sectors, and never empty or larger than the type's maximum.
class KCheckedHits final : public IRawFileArray {
public:
    KCheckedHits(uint64_t sectors, uint64_t maximum) : m_u64Sectors(sectors), m_u64Max(maximum) {}
    void Clear() override { count = 0; }
    void Add(const tagRawFileHit* hit) override
    {
        if (hit->u64FirstSector >= m_u64Sectors || hit->u64Size > m_u64Max || hit->u64Size == 0)
            __builtin_trap();
        ++count;
    }
    int32_t GetCount() override { return count; }
    bool GetAt(int32_t, tagRawFileHit*) override { return false; }
    int32_t count = 0;

private:
    uint64_t m_u64Sectors;
    uint64_t m_u64Max;
};

struct FamilyType {
    int32_t index;
    uint64_t maximum;
};

constexpr FamilyType kFamily[] = {
    {0, 0x7FFFFFFF}, {1, 0x7FFFFFFF}, {2, 0x7FFFFFFF}, {3, 0x7FFFFFFF},  {4, 0x7FFFFFFF},
    {5, 0x7FFFFFFF}, {6, 0x1400000},  {7, 0x1400000},  {8, 0x1400000},   {9, 0x1400000},
    {10, 0x1400000}, {11, 0x1400000}, {12, 0x1400000}, {13, 0x1400000},  {47, 0x7FFFFFFF},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static const int32_t kSizes[] = {512, 4096, 256, 1024, 128, 520, 64, 9};
    const int32_t bytes = kSizes[data[0] & 7];
    const int32_t perBuffer = 1 + ((data[0] >> 3) & 31);   // sectors per buffer
    const uint8_t* body = data + 1;
    const size_t length = size - 1;
    // Zeros past the input, and failed reads far past it.
    testsupport::FakeVolumeIO volume = testsupport::BytesVolume(body, length, static_cast<uint32_t>(bytes), length + 4 * 65536 + 1);

    std::vector<uint8_t> sectors(body, body + length - length % static_cast<size_t>(bytes));
    const int32_t count = static_cast<int32_t>(sectors.size() / static_cast<size_t>(bytes));
    KRawFileTypeFactory& factory = KRawFileTypeFactory::Instance();
    for (const FamilyType& family : kFamily) {
        IRawFileType* type = factory.GetAt(family.index);
        if (type == nullptr)
            continue;
        KCheckedHits hits(static_cast<uint64_t>(count), family.maximum);
        type->BeginScan();
        for (int32_t first = 0; first < count; first += perBuffer) {
            const int32_t n = count - first < perBuffer ? count - first : perBuffer;
            // Each buffer in a copy of its own, so a read past it is a read past an allocation.
            std::vector<uint8_t> copy(sectors.begin() + static_cast<ptrdiff_t>(first) * bytes,
                                      sectors.begin() + static_cast<ptrdiff_t>(first + n) * bytes);
            const tagRawScanBuffer buffer{static_cast<uint64_t>(first), copy.data(), n, bytes, &volume};
            type->ScanThisFileType(&buffer, &hits);
        }
        type->EndScan();
        type->Release();
    }

    // The compound-file reader straight over the input: the buffer holds its first sector, the rest comes through
    // the volume's window.
    if (count > 0) {
        const tagRawScanBuffer first{0, sectors.data(), 1, bytes, &volume};
        KRawStreamReader stream(&first, 0);
        const char* names[] = {"WordDocument", "\x05SummaryInformation"};
        KCompoundFileReader reader(stream, names, 2);
        if (reader.GetSizeEstimate() < 0)
            __builtin_trap();
    }
    return 0;
}
