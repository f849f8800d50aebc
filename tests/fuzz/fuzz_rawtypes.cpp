// Fuzzes the plug-in's file types and its stream reader: the input is the volume; every type scans it in two
// buffers of one pass, and a second part of the input drives a stream reader through seeks, skips and reads.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "contract/rawcontract.h"
#include "plugin/krawfiletypefactory.h"
#include "plugin/krawstreamreader.h"

namespace {

class KBytesVolume : public IVolumeIO {
public:
    KBytesVolume(const uint8_t* data, size_t size, uint32_t bytesPerSector)
        : m_pData(data), m_Size(size), m_u32Bytes(bytesPerSector)
    {
    }
    // Sectors past twice the input's length fail, so both the zero-filled and the failed paths are taken.
    uint32_t ReadSectors(uint64_t first, void* buffer, uint32_t count) override
    {
        const uint64_t start = first * m_u32Bytes;
        const uint64_t bytes = static_cast<uint64_t>(count) * m_u32Bytes;
        if (first > (1ULL << 40) || start > 2 * m_Size + 65536)
            return 1100;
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

class KCountingHits : public IRawFileArray {
public:
    void Clear() override { count = 0; }
    void Add(const tagRawFileHit*) override { ++count; }
    int32_t GetCount() override { return count; }
    bool GetAt(int32_t, tagRawFileHit*) override { return false; }
    int32_t count = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static const int32_t kSizes[] = {512, 4096, 256, 2048, 1024, 128, 32768, 520};
    const int32_t bytes = kSizes[data[0] & 7];
    const uint8_t* body = data + 1;
    const size_t length = size - 1;
    KBytesVolume volume(body, length, static_cast<uint32_t>(bytes));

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
