// devices: one line per device of the device table that opens: type, index, total sectors, bytes per sector, name.
#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"
#include "kernel/device/kdevicemanager.h"
#include "platform/devicetable.h"

namespace {

// Prints a line only for a table entry that opens and reports its geometry; other entries are
// skipped without an error.
int Devices(const std::vector<std::string>& args)
{
    if (!args.empty())
        return harness::Fail("devices takes no arguments");
    KDeviceManager manager;
    for (const plat::DeviceEntry& entry : plat::DeviceTable()) {
        IDeviceIO* pDevice = manager.CreateDevice();
        if (pDevice == nullptr)
            return harness::Fail("no device object can be made on this platform");
        tagDeviceGeometry geometry;
        std::string name;
        // Zero means success here, and geometry is asked for only once Open has succeeded.
        if (pDevice->Open(entry.type, entry.index) == 0 && pDevice->GetGeometry(geometry) == 0) {
            // A missing name does not drop the device: its line ends with an empty field.
            if (pDevice->GetName(name) != 0)
                name.clear();
            std::printf("%u\t%d\t%llu\t%u\t%s\n", entry.type, entry.index,
                        static_cast<unsigned long long>(geometry.u64TotalSectors), geometry.u32BytesPerSector,
                        name.c_str());
        }
        // Reached for devices that did not open as well, since each pass makes its own object.
        manager.DestroyDevice(pDevice);
    }
    // Flushing here turns a failed write into exit code 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

HARNESS_COMMAND("devices", "", Devices);

}  // namespace
