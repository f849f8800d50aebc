// volumes: one line per entry of the global volume list after a volume scan of the attached devices: index, kind,
// file-system code, drive letter (or -), label, total sectors, stripe size, and the extents as
// devtype:devindex:start-on-device:start-in-volume:length joined by commas.
#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"
#include "kernel/volume/kvolumemanager.h"

namespace {

// A label as one field: characters that would break the line or the columns become "?".
std::string Field(std::string text)
{
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    }
    return text;
}

int Volumes(const std::vector<std::string>& args)
{
    if (!args.empty())
        return harness::Fail("volumes takes no arguments");
    KVolumeManager manager;
    manager.ScanVolumes();
    for (int32_t i = 0; i < manager.GetVolumeCount(); ++i) {
        const tagVolumeInfo& info = *manager.GetVolumeInfo(i);
        std::string extents;
        for (const tagVolumeExtent& e : info.Extents) {
            if (!extents.empty())
                extents += ',';
            extents += std::to_string(static_cast<int32_t>(e.u32DeviceType)) + ':' +
                       std::to_string(static_cast<int32_t>(e.u32DeviceIndex)) + ':' + std::to_string(e.u64DeviceStart) +
                       ':' + std::to_string(e.u64VolumeStart) + ':' + std::to_string(e.u64Length);
        }
        std::printf("%d\t%u\t%d\t%s\t%s\t%llu\t%u\t%s\n", i, info.u32Kind, info.nFsType,
                    info.strDriveLetter.empty() ? "-" : info.strDriveLetter.c_str(), Field(info.strLabel).c_str(),
                    static_cast<unsigned long long>(info.u64VolumeSectors), info.u32StripeSize, extents.c_str());
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

HARNESS_COMMAND("volumes", "", Volumes);

}  // namespace
