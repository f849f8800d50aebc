#include "app/session/volumefingerprint.h"

#include "contract/rawcontract.h"
#include "kernel/base/fatlayout.h"
#include "kernel/base/lebytes.h"
#include "kernel/device/ideviceio.h"
#include "platform/win32error.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr uint32_t kSmallestSector = 512;
constexpr uint32_t kLargestSector = 65536;

// FNV-1a over the pieces given one after another.
class CDigest {
public:
    void Add(const uint8_t* bytes, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            m_hash ^= bytes[i];
            m_hash *= 0x100000001B3ull;
        }
    }
    // Bytes [first, end) of the sector.
    void Add(const std::vector<uint8_t>& sector, size_t first, size_t end) { Add(sector.data() + first, end - first); }
    void Add(std::string_view tag) { Add(reinterpret_cast<const uint8_t*>(tag.data()), tag.size()); }
    uint64_t Value() const { return m_hash; }

private:
    uint64_t m_hash = 0xCBF29CE484222325ull;
};

bool Holds(const std::vector<uint8_t>& sector, size_t offset, std::string_view text)
{
    return offset + text.size() <= sector.size() && std::memcmp(sector.data() + offset, text.data(), text.size()) == 0;
}

// A boot sector's bytes per sector and sectors per cluster are powers of two in their ranges.
bool HasBiosParameters(const std::vector<uint8_t>& sector)
{
    const uint16_t bytesPerSector = GetLE16(sector.data() + fat::boot::kBytesPerSector);
    const uint8_t sectorsPerCluster = sector[fat::boot::kSectorsPerCluster];
    return bytesPerSector >= 512 && bytesPerSector <= 4096 && (bytesPerSector & (bytesPerSector - 1)) == 0 &&
           sectorsPerCluster != 0 && (sectorsPerCluster & (sectorsPerCluster - 1)) == 0;
}

bool ReadSector(IVolumeIO* volume, uint64_t sector, std::vector<uint8_t>& bytes)
{
    return AsResultCode(volume->ReadSectors(sector, bytes.data(), 1)) == ResultCode::kSuccess;
}

// The volume's bytes per sector, 0 when it is not known or no sector size a buffer here should hold: a read puts
// that many bytes into the buffer.
uint32_t SectorSize(IVolumeIO* volume)
{
    tagDeviceGeometry geometry;
    if (AsResultCode(volume->GetGeometry(geometry)) != ResultCode::kSuccess)
        return 0;
    const uint32_t size = geometry.u32BytesPerSector;
    return size >= kSmallestSector && size <= kLargestSector && (size & (size - 1)) == 0 ? size : 0;
}

}  // namespace

uint64_t VolumeContentDigest(IVolumeIO* volume)
{
    CDigest digest;
    if (volume == nullptr)
        return digest.Value();
    const uint32_t sectorSize = SectorSize(volume);
    if (sectorSize == 0)
        return digest.Value();
    std::vector<uint8_t> sector(sectorSize, 0);
    if (!ReadSector(volume, 0, sector) ||
        std::all_of(sector.begin(), sector.end(), [](uint8_t b) { return b == 0; }))
        return digest.Value();

    const bool bootSigned = sector[510] == 0x55 && sector[511] == 0xAA;
    if (Holds(sector, fat::boot::kOemName, "NTFS    ") && HasBiosParameters(sector)) {
        // Geometry (bytes per sector, sectors per cluster), total sectors, the places of the MFT and its mirror,
        // the record sizes and the 64-bit serial number.
        digest.Add("NTFS");
        digest.Add(sector, 0x0B, 0x0E);
        digest.Add(sector, 0x28, 0x41);
        digest.Add(sector, 0x44, 0x45);
        digest.Add(sector, 0x48, 0x50);
    } else if (Holds(sector, fat::boot::kTypeText32, "FAT32") && HasBiosParameters(sector)) {
        // The parameter block up to the FAT size, the root cluster, the serial number and the label; not the
        // mirroring flags, nor the dirty flag that a mount sets.
        digest.Add("FAT32");
        digest.Add(sector, 0x0B, 0x28);
        digest.Add(sector, fat::boot::kRootCluster32, fat::boot::kRootCluster32 + 4);
        digest.Add(sector, fat::boot::kSerial32, fat::boot::kTypeText32);
    } else if ((Holds(sector, fat::boot::kTypeText16, "FAT1") || sector[0x26] == 0x29) && HasBiosParameters(sector)) {
        // The parameter block, the serial number and the label; not the dirty flag that a mount sets.
        digest.Add("FAT");
        digest.Add(sector, 0x0B, 0x24);
        digest.Add(sector, fat::boot::kSerial16, fat::boot::kTypeText16);
    } else if (bootSigned) {
        // A partitioned disk: its signature and its partition table.
        digest.Add("MBR");
        digest.Add(sector, 0x1B8, 0x1BC);
        digest.Add(sector, 0x1BE, 0x1FE);
        bool guidPartitioned = false;
        for (size_t entry = 0x1BE; entry < 0x1FE; entry += 16)
            guidPartitioned = guidPartitioned || sector[entry + 4] == 0xEE;
        if (guidPartitioned && ReadSector(volume, 1, sector) && Holds(sector, 0, "EFI PART")) {
            // The disk's GUID.
            digest.Add("GPT");
            digest.Add(sector, 56, 72);
        }
    } else {
        digest.Add("RAW");
        digest.Add(sector, 0, sector.size());
    }
    return digest.Value();
}
