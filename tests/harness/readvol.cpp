// readvol VOLUME FIRST COUNT: the bytes of COUNT sectors from FIRST of one volume, through its IVolumeIO. VOLUME is
// an index of the volume list or --image PATH.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"
#include "volumearg.h"

namespace {

int ReadVol(const std::vector<std::string>& args)
{
    harness::VolumeArg volume;
    size_t pos = 0;
    std::string error;
    uint64_t first = 0;
    uint64_t count = 0;
    if (!volume.Parse(args, pos, error))
        return harness::Fail(error);
    if (args.size() != pos + 2 || !harness::ParseU64(args[pos], first) || !harness::ParseU64(args[pos + 1], count))
        return harness::Fail(std::string("usage: readvol ") + harness::kVolumeArgUsage + " FIRST COUNT");
    const uint64_t total = volume.Info().u64VolumeSectors;
    if (count > total || first > total - count)
        return harness::Fail("sectors " + args[pos] + "+" + args[pos + 1] + " lie past the end of the volume (" +
                             std::to_string(total) + " sectors)");
    IVolumeIO* pVolume = volume.Volume();
    return harness::WriteSectors(
        [pVolume](uint64_t at, void* pBuffer, uint32_t n) { return pVolume->ReadSectors(at, pBuffer, n); }, first,
        count, volume.BytesPerSector());
}

HARNESS_COMMAND("readvol", "INDEX|--image PATH FIRST COUNT", ReadVol);

}  // namespace
