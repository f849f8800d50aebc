// The lost-partition search: NTFS and FAT32 boot sectors near the start of each large unpartitioned area of a
// basic disk, or on its 1 MiB boundaries in the area's first 64 MiB, whose file systems fit into the area, become
// volumes of their own.
#include <algorithm>
#include <cstring>

#include "kernel/base/fatentry.h"
#include "kernel/base/fatlayout.h"
#include "kernel/volume/kvolumemanager.h"
#include "kernel/base/lereader.h"
#include "kernel/base/namehelpers.h"
#include "kernel/base/ntfslayout.h"
#include "kernel/base/ntfsrecord.h"
#include "platform/win32error.h"

namespace {

// An area before a lone partition is searched from this size up, any other area from twice it.
constexpr uint64_t kMinAreaBeforeOnly = 0x100000;
constexpr uint64_t kMinArea = 0x200000;
constexpr uint32_t kSectorsPerBlock = 63;
constexpr uint32_t kBlocks = 10;
constexpr uint32_t kBootSectorBytes = 512;
constexpr size_t kMftRecordBuffer = 2048;
constexpr size_t kNtfsTotalSectors = 0x28;
constexpr uint32_t kBackupBootSector = 6;
// Partitions made since about 2008 start on 1 MiB boundaries: those in the first 64 MiB of an area are looked at
// too.
constexpr uint64_t kAlignmentBytes = 0x100000;
constexpr uint64_t kAlignedSearchBytes = 64 * kAlignmentBytes;

bool IsClusterSize(uint8_t sectorsPerCluster)
{
    return sectorsPerCluster != 0 && sectorsPerCluster <= 128 && (sectorsPerCluster & (sectorsPerCluster - 1)) == 0;
}

uint64_t Start(const tagVolumeInfo& v)
{
    return v.Extents.empty() ? 0 : v.Extents.front().u64DeviceStart;
}

uint64_t End(const tagVolumeInfo& v)
{
    if (v.Extents.empty())
        return 0;
    uint64_t end = 0;
    return __builtin_add_overflow(v.Extents.front().u64DeviceStart, v.Extents.front().u64Length, &end) ? UINT64_MAX
                                                                                                          : end;
}

// The FAT32 fields both the boot sector and its backup must have: total sectors, sectors per FAT and the root
// directory's first cluster. False when they do not make a FAT32 file system.
struct Fat32Fields {
    uint64_t total = 0;
    uint64_t perFat = 0;
    uint64_t reserved = 0;
    uint64_t fats = 0;
    uint64_t perCluster = 0;
    uint64_t rootCluster = 0;
};

bool ReadFat32Fields(const uint8_t* pBoot, Fat32Fields& f)
{
    LeReader boot(pBoot, kBootSectorBytes);
    if (GetBootSectorFsType(pBoot, kBootSectorBytes) != kFsFat32)
        return false;
    uint8_t perCluster = boot.U8(fat::boot::kSectorsPerCluster);
    uint8_t fats = boot.U8(fat::boot::kFatCount);
    if (!IsClusterSize(perCluster) || boot.U16(fat::boot::kBytesPerSector) != kBootSectorBytes ||
        (fats != 1 && fats != 2))
        return false;
    f.perCluster = perCluster;
    f.fats = fats;
    f.reserved = boot.U16(fat::boot::kReservedSectors);
    f.total = boot.U16(fat::boot::kTotalSectors16);
    if (f.total == 0)
        f.total = boot.U32(fat::boot::kTotalSectors32);
    f.perFat = boot.U32(fat::boot::kSectorsPerFat32);
    uint16_t perFat16 = boot.U16(fat::boot::kSectorsPerFat16);
    if (perFat16 != 0) {
        if (f.perFat != 0 && f.perFat != perFat16)
            return false;
        f.perFat = perFat16;
    }
    f.rootCluster = boot.U32(fat::boot::kRootCluster32);
    return f.total != 0 && f.perFat != 0 && f.rootCluster >= 2 && f.rootCluster < f.total / f.perCluster;
}

}  // namespace

void KVolumeManager::GetFreeAreas(const std::vector<tagVolumeInfo>& partitions, std::vector<tagFreeArea>& areas,
                                  IDeviceIO* pDevice)
{
    areas.clear();
    tagDeviceGeometry geometry;
    if (pDevice == nullptr || pDevice->GetGeometry(geometry) != win32::kSuccess)
        return;
    const uint64_t total = geometry.u64TotalSectors;
    if (partitions.empty()) {
        if (total > 0)
            areas.push_back({0, total});
        return;
    }
    if (partitions.size() == 1 && Start(partitions.front()) >= kMinAreaBeforeOnly)
        areas.push_back({0, Start(partitions.front())});
    // A gap starts where every partition before it has ended, so no area lies inside a partition.
    uint64_t end = End(partitions.front());
    for (size_t i = 1; i < partitions.size(); ++i) {
        uint64_t start = Start(partitions[i]);
        if (start > end && start - end >= kMinArea)
            areas.push_back({end, start - end});
        end = std::max(end, End(partitions[i]));
    }
    if (end < total && total - end >= kMinArea)
        areas.push_back({end, total - end});
}

bool KVolumeManager::SearchFreeArea(uint64_t u64AreaStart, uint64_t u64AreaLength,
                                    std::vector<tagVolumeInfo>& partitions, IDeviceIO* pDevice)
{
    tagDeviceGeometry geometry;
    uint32_t type = 0;
    if (pDevice == nullptr || pDevice->GetGeometry(geometry) != win32::kSuccess ||
        pDevice->GetType(type) != win32::kSuccess || geometry.u32BytesPerSector < kBootSectorBytes ||
        geometry.u32BytesPerSector > 65536)
        return false;
    const uint32_t bps = geometry.u32BytesPerSector;
    uint64_t areaEnd = 0;
    if (__builtin_add_overflow(u64AreaStart, u64AreaLength, &areaEnd))
        return false;
    std::vector<uint8_t> block;
    try {
        block.resize(static_cast<size_t>(kSectorsPerBlock) * bps);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // A volume found here must fit into the area from its boot sector on: at least one sector, none past the end.
    auto add = [&](uint64_t sector, int32_t fsType, uint64_t length) {
        tagVolumeInfo info;
        info.u32Kind = kVolumeFoundPartition;
        info.nFsType = fsType;
        info.Extents.push_back({0, type, static_cast<uint32_t>(pDevice->GetIndex()), sector, 0, length});
        info.u64VolumeSectors = length;
        partitions.push_back(std::move(info));
    };

    // The volume of an accepted boot sector, when its file system fits into the area.
    auto found = [&](uint64_t sector, const uint8_t* boot) {
        const uint64_t room = areaEnd - sector;
        if (CheckNtfsBootSector(sector, boot, pDevice)) {
            // The file system and its backup boot sector after it.
            uint64_t size = LeReader(boot, kBootSectorBytes).U64(kNtfsTotalSectors);
            if (size >= 1 && size < room) {
                add(sector, kFsNtfs, size + 1);
                return true;
            }
        } else if (CheckFat32BootSector(sector, boot, pDevice)) {
            LeReader fields(boot, kBootSectorBytes);
            uint64_t size = fields.U32(fat::boot::kTotalSectors32);
            if (size == 0)
                size = fields.U16(fat::boot::kTotalSectors16);
            if (size >= 1 && size <= room) {
                add(sector, kFsFat32, size);
                return true;
            }
        }
        return false;
    };

    // The sectors near the area's start, in blocks of one track.
    const uint64_t blocksEnd = u64AreaStart + std::min<uint64_t>(uint64_t{kSectorsPerBlock} * kBlocks, u64AreaLength);
    for (uint32_t b = 0; b < kBlocks; ++b) {
        uint64_t first = u64AreaStart + static_cast<uint64_t>(kSectorsPerBlock) * b;
        if (first >= areaEnd)
            break;
        auto count = static_cast<uint32_t>(std::min<uint64_t>(kSectorsPerBlock, areaEnd - first));
        if (pDevice->ReadSectors(first, block.data(), count) != win32::kSuccess)
            continue;
        for (uint32_t i = 0; i < count; ++i) {
            if (found(first + i, block.data() + static_cast<size_t>(i) * bps))
                return true;
        }
    }
    // Then the 1 MiB-aligned sectors of the disk in the area's first 64 MiB that the blocks did not cover.
    const uint64_t step = std::max<uint64_t>(kAlignmentBytes / bps, 1);
    const uint64_t alignedEnd = u64AreaStart + std::min(kAlignedSearchBytes / bps, u64AreaLength);
    // No sum below passes alignedEnd, which lies inside the area.
    for (uint64_t sector = blocksEnd; sector < alignedEnd;) {
        if (sector % step != 0) {
            if (alignedEnd - sector <= step - sector % step)
                break;
            sector += step - sector % step;
        }
        if (pDevice->ReadSectors(sector, block.data(), 1) == win32::kSuccess && found(sector, block.data()))
            return true;
        if (alignedEnd - sector <= step)
            break;
        sector += step;
    }
    return false;
}

bool KVolumeManager::CheckNtfsBootSector(uint64_t u64Sector, const uint8_t* pBoot, IDeviceIO* pDevice)
{
    LeReader boot(pBoot, kBootSectorBytes);
    const uint8_t perCluster = boot.U8(ntfs::boot::kSectorsPerCluster);
    if (GetBootSectorFsType(pBoot, kBootSectorBytes) != kFsNtfs || !IsClusterSize(perCluster) ||
        boot.U16(ntfs::boot::kBytesPerSector) != kBootSectorBytes)
        return false;
    // Sectors per file record: a negative byte gives the record size as a power of two.
    auto perRecordField = static_cast<int8_t>(boot.U8(ntfs::boot::kClustersPerRecord));
    uint64_t recordBytes = 0;
    if (perRecordField < 0) {
        if (-perRecordField > 31)
            return false;
        recordBytes = 1ULL << -perRecordField;
    } else {
        recordBytes = static_cast<uint64_t>(perCluster) * boot.U32(ntfs::boot::kClustersPerRecord) * kBootSectorBytes;
    }
    const uint64_t perRecord = recordBytes / kBootSectorBytes;
    if (perRecord == 0 || perRecord * kBootSectorBytes > kMftRecordBuffer)
        return false;

    tagDeviceGeometry geometry;
    uint64_t mirror = 0;
    if (pDevice == nullptr || pDevice->GetGeometry(geometry) != win32::kSuccess ||
        geometry.u32BytesPerSector != kBootSectorBytes ||
        __builtin_mul_overflow(boot.U64(ntfs::boot::kMftMirrCluster), static_cast<uint64_t>(perCluster), &mirror) ||
        __builtin_add_overflow(mirror, u64Sector, &mirror))
        return false;
    uint8_t record[kMftRecordBuffer] = {};
    if (pDevice->ReadSectors(mirror, record, static_cast<uint32_t>(perRecord)) != win32::kSuccess)
        return false;
    const auto size = static_cast<int32_t>(perRecord * kBootSectorBytes);
    if (!CheckFileRecord(record, size, false))
        return false;
    const uint8_t* attribute = FindAttribute(record, ntfs::kAttrFileName, 0, size);
    if (attribute == nullptr)
        return false;
    // The first record of the MFT mirror is the MFT's own: its name begins "$MFT".
    LeReader attr(attribute, static_cast<uint64_t>(record + size - attribute));
    const uint8_t* name = attr.Bytes(attr.U16(ntfs::attr::kValueOffset) + uint64_t{ntfs::file_name::kName}, 8);
    return name != nullptr && attr.U32(ntfs::attr::kValueLength) >= ntfs::file_name::kName + 8 &&
           std::memcmp(name, "$\0M\0F\0T\0", 8) == 0;
}

bool KVolumeManager::CheckFat32BootSector(uint64_t u64Sector, const uint8_t* pBoot, IDeviceIO* pDevice)
{
    Fat32Fields f;
    if (!ReadFat32Fields(pBoot, f))
        return false;
    if (pDevice == nullptr)
        return true;

    tagDeviceGeometry geometry;
    if (pDevice->GetGeometry(geometry) != win32::kSuccess || geometry.u32BytesPerSector != kBootSectorBytes)
        return false;
    // The root directory's first cluster: every entry in use must look like a real one.
    const uint64_t system = f.reserved + f.fats * f.perFat;
    if (system >= f.total)
        return false;
    const uint64_t clusterLimit = (f.total - system) / f.perCluster;
    std::vector<uint8_t> cluster(f.perCluster * kBootSectorBytes);
    uint64_t root = u64Sector + system + (f.rootCluster - 2) * f.perCluster;
    if (pDevice->ReadSectors(root, cluster.data(), static_cast<uint32_t>(f.perCluster)) != win32::kSuccess)
        return false;
    for (size_t at = 0; at + fat::dir_entry::kSize <= cluster.size(); at += fat::dir_entry::kSize) {
        uint8_t first = cluster[at];
        if (first != fat::dir_entry::kEndOfDirectory && first != fat::dir_entry::kDeleted &&
            !IsFatDirEntryPlausible(cluster.data() + at, static_cast<uint32_t>(std::min<uint64_t>(clusterLimit, UINT32_MAX))))
            return false;
    }
    // The backup boot sector must pass the same field checks.
    uint8_t backup[kBootSectorBytes] = {};
    if (pDevice->ReadSectors(u64Sector + kBackupBootSector, backup, 1) != win32::kSuccess)
        return false;
    return CheckFat32BootSector(u64Sector + kBackupBootSector, backup, nullptr);
}
