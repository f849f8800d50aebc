// Fuzzes the plug-in's file types and its stream reader: the input is the volume; every type scans it in two
// buffers of one pass, and a second part of the input drives a stream reader through seeks, skips and reads.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "contract/rawcontract.h"
#include "plugin/krawfiletypefactory.h"
#include "plugin/core/krawstreamreader.h"
#include "tests/support/rawfakes.h"

namespace {

using testsupport::KCountingHits;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static const int32_t kSizes[] = {512, 4096, 256, 2048, 1024, 128, 32768, 520};
    const int32_t bytes = kSizes[data[0] & 7];
    const uint8_t* body = data + 1;
    const size_t length = size - 1;
    // Sectors past twice the input's length fail, so both the zero-filled and the failed paths are taken.
    testsupport::FakeVolumeIO volume = testsupport::BytesVolume(body, length, static_cast<uint32_t>(bytes), 2 * length + 65536 + 1);

    // The sectors of the input, in two buffers (the first half and the rest), as one pass.
    std::vector<uint8_t> sectors(body, body + length - length % static_cast<size_t>(bytes));
    const int32_t count = static_cast<int32_t>(sectors.size() / static_cast<size_t>(bytes));
    const int32_t half = count / 2;
    const tagRawScanBuffer first{0, sectors.data(), half, bytes, &volume};
    const tagRawScanBuffer second{static_cast<uint64_t>(half),
                                  sectors.data() + static_cast<size_t>(half) * static_cast<size_t>(bytes),
                                  count - half, bytes, &volume};
    KRawFileTypeFactory& factory = KRawFileTypeFactory::Instance();
    for (int32_t i = 0; i < factory.GetCount(); ++i) {
        IRawFileType* type = factory.GetAt(i);
        if (type == nullptr)
            continue;
        KCountingHits hits;
        type->BeginScan();
        type->ScanThisFileType(&first, &hits);
        type->ScanThisFileType(&second, &hits);
        type->EndScan();
        type->Release();
    }

    // The stream reader, from sector data[1] % 8 of the first buffer, driven by 5-byte steps.
    KRawStreamReader reader(&first, body[0] % 8);
    std::vector<uint8_t> out(70000);
    for (size_t at = 1; at + 5 <= length; at += 5) {
        int32_t value = 0;
        std::memcpy(&value, body + at + 1, 4);
        switch (body[at] % 4) {
        case 0:
            reader.Seek(static_cast<uint32_t>(value));
            break;
        case 1:
            reader.Skip(value);
            break;
        case 2:
            reader.Read(out.data(), static_cast<uint32_t>(value) % static_cast<uint32_t>(out.size()));
            break;
        default:
            reader.ReadByte();
            break;
        }
    }
    return 0;
}
