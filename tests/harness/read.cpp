// read TYPE INDEX FIRST COUNT: the bytes of COUNT sectors from FIRST of one device, through the device layer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"
#include "kernel/device/kdevicemanager.h"

namespace {

// The device must already be open, and it stays open for the caller to destroy.
int ReadDeviceSectors(IDeviceIO* pDevice, uint64_t first, uint64_t count)
{
    tagDeviceGeometry geometry;
    uint32_t code = pDevice->GetGeometry(geometry);
    if (code != 0)
        return harness::Fail("cannot read the geometry: code " + std::to_string(code));
    uint64_t total = geometry.u64TotalSectors;
    // The order matters: once count <= total, total - count cannot wrap, and first + count, which
    // could overflow, is never formed. With 100 sectors, 90+10 passes and 91+10 is refused.
    if (count > total || first > total - count)
        return harness::Fail("sectors " + std::to_string(first) + "+" + std::to_string(count) +
                             " lie past the end of the device (" + std::to_string(total) + " sectors): code 1100");
    // Buffers are sized from the device's own sector size.
    return harness::WriteSectors(
        [pDevice](uint64_t at, void* pBuffer, uint32_t n) { return pDevice->ReadSectors(at, pBuffer, n); }, first,
        count, geometry.u32BytesPerSector);
}

// Numbers are checked first, so a bad command line never touches a device.
int Read(const std::vector<std::string>& args)
{
    uint64_t type = 0;
    uint64_t index = 0;
    uint64_t first = 0;
    uint64_t count = 0;
    if (args.size() != 4 || !harness::ParseU64(args[0], type) || !harness::ParseU64(args[1], index) ||
        !harness::ParseU64(args[2], first) || !harness::ParseU64(args[3], count))
        return harness::Fail("usage: read TYPE INDEX FIRST COUNT (decimal numbers)");
    // These limits are what make the narrowing casts in the Open call below lossless. FIRST keeps
    // its full 64 bits and is checked against the device's size later.
    if (type > UINT32_MAX || index > INT32_MAX || count > UINT32_MAX)
        return harness::Fail("TYPE, INDEX or COUNT out of range");

    KDeviceManager manager;
    IDeviceIO* pDevice = manager.CreateDevice();
    if (pDevice == nullptr)
        return harness::Fail("no device object can be made on this platform");
    // The outcome is held in result instead of being returned at once, so that DestroyDevice runs
    // after a failed open as well as after a read.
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
