// read TYPE INDEX FIRST COUNT: the bytes of COUNT sectors from FIRST of one device, through the device layer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"
#include "kernel/kdevicemanager.h"

namespace {

// Sectors are read and written out in parts of about this many bytes, whatever COUNT asks for.
constexpr uint64_t kChunkBytes = 1 << 20;

int ReadDeviceSectors(IDeviceIO* pDevice, uint64_t first, uint64_t count)
{
    tagDeviceGeometry geometry;
    uint32_t code = pDevice->GetGeometry(geometry);
    if (code != 0)
        return harness::Fail("cannot read the geometry: code " + std::to_string(code));
    uint64_t total = geometry.u64TotalSectors;
    if (count > total || first > total - count)
        return harness::Fail("sectors " + std::to_string(first) + "+" + std::to_string(count) +
                             " lie past the end of the device (" + std::to_string(total) + " sectors): code 1100");
    // Buffers are sized from the device's own sector size.
    uint64_t bytesPerSector = geometry.u32BytesPerSector;
    uint64_t perChunk = std::max<uint64_t>(1, kChunkBytes / bytesPerSector);
    std::vector<uint8_t> buffer(std::min(count, perChunk) * bytesPerSector);
    while (count > 0) {
        auto n = static_cast<uint32_t>(std::min(count, perChunk));
        code = pDevice->ReadSectors(first, buffer.data(), n);
        if (code != 0)
            return harness::Fail("read of sector " + std::to_string(first) + " failed: code " + std::to_string(code));
        size_t bytes = static_cast<size_t>(n * bytesPerSector);
        if (std::fwrite(buffer.data(), 1, bytes, stdout) != bytes)
            return harness::Fail("cannot write to standard output");
        first += n;
        count -= n;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int Read(const std::vector<std::string>& args)
{
    uint64_t type = 0;
    uint64_t index = 0;
    uint64_t first = 0;
    uint64_t count = 0;
    if (args.size() != 4 || !harness::ParseU64(args[0], type) || !harness::ParseU64(args[1], index) ||
        !harness::ParseU64(args[2], first) || !harness::ParseU64(args[3], count))
        return harness::Fail("usage: read TYPE INDEX FIRST COUNT (decimal numbers)");
    if (type > UINT32_MAX || index > INT32_MAX || count > UINT32_MAX)
        return harness::Fail("TYPE, INDEX or COUNT out of range");

    KDeviceManager manager;
    IDeviceIO* pDevice = manager.CreateDevice();
    if (pDevice == nullptr)
        return harness::Fail("no device object can be made on this platform");
    int result = 0;
    uint32_t code = pDevice->Open(static_cast<uint32_t>(type), static_cast<int32_t>(index));
    if (code != 0)
        result = harness::Fail("cannot open device " + args[0] + " " + args[1] + ": code " + std::to_string(code));
    else
        result = ReadDeviceSectors(pDevice, first, count);
    manager.DestroyDevice(pDevice);
    return result;
}

HARNESS_COMMAND("read", "TYPE INDEX FIRST COUNT", Read);

}  // namespace
