// Fuzzes volume discovery on one disk: the partition-table walk with its extended chains and the lost-partition
// search (mode 0), and the dynamic-disk database with the volumes built from it (mode 1).
//
// Input: one mode byte, then pieces of 516 bytes: a little-endian u32 sector number and that sector's 512 bytes.
// The disk has 4,194,304 sectors (2 GiB, so every free-area threshold can be reached); sectors no piece gives are
// zeros. Every buffer the kernel hands the disk must be large enough for what it asks: the disk writes exactly
// count x 512 bytes, so the address sanitizer sees any buffer that is too small. Beyond not crashing and not
// hanging, what the scan promises is checked: every volume found has a length, and a found partition lies inside
// the disk.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kernel/device/ideviceio.h"
#include "kernel/volume/kvolumemanager.h"

namespace {

constexpr uint64_t kSectors = 4194304;
constexpr uint32_t kSectorBytes = 512;

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

class FuzzDisk : public IDeviceIO {
public:
    std::map<uint64_t, std::vector<uint8_t>> sectors;
    uint64_t reads = 0;

    uint32_t Open(uint32_t, int32_t) override { return 0; }
    uint32_t Close() override { return 0; }
    bool IsOpen() override { return true; }
    int32_t GetIndex() override { return 0; }
    uint32_t ReadSectors(uint64_t first, void* buffer, uint32_t count) override
    {
        ++reads;
        Require(reads < 2000000);   // no input may keep the discovery reading for ever
        if (count > kSectors || first > kSectors - count)
            return 1100;
        auto* out = static_cast<uint8_t*>(buffer);
        for (uint32_t i = 0; i < count; ++i) {
            auto it = sectors.find(first + i);
            if (it != sectors.end())
                std::memcpy(out + static_cast<size_t>(i) * kSectorBytes, it->second.data(), kSectorBytes);
            else
                std::memset(out + static_cast<size_t>(i) * kSectorBytes, 0, kSectorBytes);
        }
        return 0;
    }
    uint32_t GetType(uint32_t& type) override
    {
        type = kDeviceTypeHardDisk;
        return 0;
    }
    uint32_t GetGeometry(tagDeviceGeometry& g) override
    {
        g.u32BytesPerSector = kSectorBytes;
        g.u32SectorsPerTrack = 63;
        g.u32TracksPerCylinder = 255;
        g.u32Cylinders = static_cast<uint32_t>(kSectors / (63 * 255));
        g.u64TotalSectors = kSectors;
        g.u64TotalSectors512 = kSectors;
        return 0;
    }
    uint32_t GetName(std::string& name) override
    {
        name = "fuzz";
        return 0;
    }
    bool IsRemovable() override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0] % 2;
    FuzzDisk disk;
    for (size_t at = 1; at + 4 + kSectorBytes <= size && disk.sectors.size() < 256; at += 4 + kSectorBytes) {
        uint32_t sector = 0;
        std::memcpy(&sector, data + at, 4);
        disk.sectors[sector % kSectors].assign(data + at + 4, data + at + 4 + kSectorBytes);
    }

    KVolumeManager manager;
    std::vector<tagVolumeInfo> volumes;
    if (mode == 0) {
        manager.ReadDisk(&disk, volumes);
        for (const tagVolumeInfo& v : volumes) {
            Require(v.Extents.size() == 1);
            Require(v.Extents[0].u64Length > 0 && v.u64VolumeSectors == v.Extents[0].u64Length);
            if (v.u32Kind == kVolumeFoundPartition)
                Require(v.Extents[0].u64DeviceStart + v.Extents[0].u64Length <= kSectors);
        }
    } else {
        std::vector<IDeviceIO*> disks = {&disk};
        uint32_t step = 0;
        manager.ReadDynamicDisks(disks, volumes, step);
        for (const tagVolumeInfo& v : volumes)
            for (const tagVolumeExtent& e : v.Extents)
                Require(e.u32DeviceType == kDeviceTypeHardDisk || e.u32DeviceType == ~0u);
    }
    return 0;
}
