#include "kernel/volume/kvolumemanager.h"

#include <algorithm>
#include <new>

#include "kernel/base/debugtrace.h"
#include "kernel/base/fatlayout.h"
#include "kernel/volume/kbasicvolumeio.h"
#include "kernel/device/kdevicemanager.h"
#include "kernel/volume/kmirrorvolumeio.h"
#include "kernel/volume/kraid5volumeio.h"
#include "kernel/volume/ksimplevolumeio.h"
#include "kernel/volume/kspannedvolumeio.h"
#include "kernel/volume/kstripevolumeio.h"
#include "kernel/base/lereader.h"
#include "kernel/base/namehelpers.h"
#include "kernel/base/ntfslayout.h"
#include "kernel/volume/volumelabel.h"
#include "platform/mountmanager.h"
#include "platform/win32error.h"

namespace {

constexpr uint32_t kProgressMax = 194;
constexpr int32_t kFloppyDrives = 2;
constexpr int32_t kHardDisks = 64;
constexpr uint32_t kMaxExtendedRecords = 100;

constexpr size_t kPartitionTable = 446;
constexpr size_t kPartitionEntrySize = 16;
constexpr uint8_t kTypeExtended = 0x05;
constexpr uint8_t kTypeExtendedLba = 0x0F;
constexpr uint8_t kTypeDynamic = 0x42;

constexpr uint32_t kDirEntriesBytes = fat::dir_entry::kSize;

struct DiscoverySwitches {
    bool basic = true;
    bool dynamic = true;
};

DiscoverySwitches& Switches()
{
    static DiscoverySwitches switches;
    return switches;
}

// The global list touches the device list first, so that the device list outlives it.
class GlobalVolumeList : public VolumeInfoArray {
public:
    GlobalVolumeList() { GetDeviceIOVector(); }
};

struct PartitionEntry {
    uint8_t boot;
    uint8_t type;
    uint32_t first;
    uint32_t count;
};

PartitionEntry EntryAt(const LeReader& sector, int i)
{
    size_t at = kPartitionTable + kPartitionEntrySize * static_cast<size_t>(i);
    return {sector.U8(at), sector.U8(at + 4), sector.U32(at + 8), sector.U32(at + 12)};
}

bool IsExtended(uint8_t type)
{
    return type == kTypeExtended || type == kTypeExtendedLba;
}

// One sector of a device, in a buffer of at least 512 bytes so that every boot-sector field can be looked at.
class SectorBuffer {
public:
    explicit SectorBuffer(uint32_t bytesPerSector) : m_Bytes(std::max<uint32_t>(bytesPerSector, 512), 0) {}
    uint8_t* Data() { return m_Bytes.data(); }
    size_t Size() const { return m_Bytes.size(); }
    LeReader View() const { return LeReader(m_Bytes.data(), m_Bytes.size()); }

private:
    std::vector<uint8_t> m_Bytes;
};

// A device's geometry, or false (also for a sector size that no buffer here could take).
bool DeviceGeometry(IDeviceIO* pDevice, tagDeviceGeometry& geometry)
{
    return pDevice != nullptr && pDevice->GetGeometry(geometry) == win32::kSuccess &&
           geometry.u32BytesPerSector >= 1 && geometry.u32BytesPerSector <= 65536;
}

tagVolumeInfo OneExtentVolume(uint32_t kind, int32_t fsType, uint32_t deviceType, int32_t deviceIndex,
                              uint64_t deviceStart, uint64_t length)
{
    tagVolumeInfo info;
    info.u32Kind = kind;
    info.nFsType = fsType;
    info.Extents.push_back({0, deviceType, static_cast<uint32_t>(deviceIndex), deviceStart, 0, length});
    info.u64VolumeSectors = length;
    return info;
}

double Megabytes(uint64_t sectors)
{
    return static_cast<double>(sectors) / 2048.0;
}

}  // namespace

VolumeInfoArray& GetGlobalVolumeList()
{
    static GlobalVolumeList list;
    return list;
}

bool KVolumeManager::GetInitBasicVolume()
{
    return Switches().basic;
}

void KVolumeManager::SetInitBasicVolume(bool bOn)
{
    Switches().basic = bOn;
}

bool KVolumeManager::GetInitDynamicVolume()
{
    return Switches().dynamic;
}

void KVolumeManager::SetInitDynamicVolume(bool bOn)
{
    Switches().dynamic = bOn;
}

int32_t KVolumeManager::GetVolumeCount()
{
    return static_cast<int32_t>(GetGlobalVolumeList().size());
}

tagVolumeInfo* KVolumeManager::GetVolumeInfo(int32_t i)
{
    return &GetGlobalVolumeList()[static_cast<size_t>(i)];
}

IVolumeIO* KVolumeManager::GetVolumeIO(int32_t i)
{
    return GetGlobalVolumeList()[static_cast<size_t>(i)].pVolumeIO;
}

void KVolumeManager::ClearVolumes()
{
    GetGlobalVolumeList().Clear();
}

void KVolumeManager::ScanVolumes()
{
    // The new list is built aside and replaces the old one whole at the end: whatever runs while the scan reports
    // its progress sees the old list, and a scan that runs meanwhile cannot leave its volumes in this one's.
    VolumeInfoArray list;
    SetStage(kStageVolumeScan);
    SetMaxValue(kProgressMax);
    BeginProgress();
    uint32_t step = 0;

    KDeviceManager manager;
    IDeviceIO* pDevice = manager.CreateDevice();
    if (pDevice == nullptr) {
        ClearVolumes();
        EndProgress();
        return;
    }
    const bool basic = Switches().basic;
    const bool dynamic = Switches().dynamic;
    std::vector<tagVolumeInfo> basicVolumes, dynamicVolumes, wholeDisks;

    if (basic) {
        for (int32_t i = 0; i < kFloppyDrives; ++i) {
            pDevice->Close();
            if (pDevice->Open(kDeviceTypeFloppy, i) == win32::kSuccess)
                ReadDisk(pDevice, basicVolumes);
            SetValue(++step);
        }
    }
    for (int32_t i = 0; i < kHardDisks; ++i) {
        pDevice->Close();
        if (pDevice->Open(kDeviceTypeHardDisk, i) == win32::kSuccess) {
            if (!(dynamic && IsDynamicDisk(pDevice)) && basic)
                ReadDisk(pDevice, basicVolumes);
            AddWholeDisk(pDevice, wholeDisks);
        }
        SetValue(++step);
    }

    // The fixed disks, each kept open with a device of its own, for the dynamic-disk databases.
    std::vector<IDeviceIO*> kept;
    for (int32_t i = 0; i < kHardDisks && pDevice != nullptr; ++i) {
        pDevice->Close();
        if (pDevice->Open(kDeviceTypeHardDisk, i) == win32::kSuccess && !pDevice->IsRemovable()) {
            kept.push_back(pDevice);
            pDevice = manager.CreateDevice();
        } else {
            SetValue(++step);
        }
    }
    if (dynamic)
        ReadDynamicDisks(kept, dynamicVolumes, step);

    std::vector<IVolumeIO*> volumes;
    OpenVolumes(volumes, dynamicVolumes);
    for (size_t i = 0; i < volumes.size(); ++i) {
        tagVolumeInfo& info = dynamicVolumes[i];
        SectorBuffer sector(kDynamicSectorBytes);
        if (volumes[i]->ReadSectors(0, sector.Data(), 1) == win32::kSuccess)
            info.nFsType = GetBootSectorFsType(sector.Data(), sector.Size());
        DebugTrace("Dynamic volume PartitionType:%.2x Capacity:%.2fMB\n", static_cast<unsigned>(info.nFsType),
                   Megabytes(info.u64VolumeSectors));
    }
    DeleteVolumes(volumes);

    list.Append(wholeDisks);
    list.Append(basicVolumes);
    list.Append(dynamicVolumes);
    OpenVolumes(volumes, list);
    MatchDriveLetters(list, volumes);
    DeleteVolumes(volumes);

    uint32_t made = 0;
    for (tagVolumeInfo& info : list) {
        info.pVolumeIO = CreateVolumeIO(info, made);
        if (info.pVolumeIO != nullptr)
            ++made;
    }
    for (IDeviceIO* pDisk : kept)
        manager.DestroyDevice(pDisk);
    if (pDevice != nullptr)
        manager.DestroyDevice(pDevice);
    list.erase(std::remove_if(list.begin(), list.end(), [](const tagVolumeInfo& v) { return v.pVolumeIO == nullptr; }),
               list.end());

    for (tagVolumeInfo& info : list) {
        std::string name;
        info.pVolumeIO->GetDeviceName(name);
        DebugTrace("Drive:%s PartitionType:%d Label:%s Capacity:%.2fMB Info:%s\n", info.strDriveLetter.c_str(),
                   info.nFsType, info.strLabel.c_str(), Megabytes(info.u64VolumeSectors), name.c_str());
    }
    GetGlobalVolumeList().swap(list);
    list.Clear();   // the old entries, with their volumes
    EndProgress();
}

uint32_t KVolumeManager::ReadDisk(IDeviceIO* pDevice, std::vector<tagVolumeInfo>& out)
{
    std::vector<tagVolumeInfo> found;
    uint32_t result = ReadPartitionTable(pDevice, found);
    // Each pass adds at most one volume inside a free area; the passes are bounded all the same, so no table can
    // keep the search going.
    constexpr int kMaxSearchPasses = 64;
    for (int pass = 0; pass < kMaxSearchPasses; ++pass) {
        for (size_t i = 0; i < found.size(); ++i)
            for (size_t j = i + 1; j < found.size(); ++j)
                if (static_cast<int64_t>(found[j].Extents.front().u64DeviceStart) <
                    static_cast<int64_t>(found[i].Extents.front().u64DeviceStart))
                    std::swap(found[i], found[j]);
        std::vector<tagFreeArea> areas;
        GetFreeAreas(found, areas, pDevice);
        bool added = false;
        for (const tagFreeArea& area : areas) {
            if (SearchFreeArea(area.u64First, area.u64Length, found, pDevice)) {
                added = true;
                break;
            }
        }
        if (!added)
            break;
    }
    out.insert(out.end(), found.begin(), found.end());
    return result;
}

uint32_t KVolumeManager::ReadPartitionTable(IDeviceIO* pDevice, std::vector<tagVolumeInfo>& out)
{
    tagDeviceGeometry geometry;
    if (!DeviceGeometry(pDevice, geometry))
        return win32::kSuccess;
    const uint64_t total = geometry.u64TotalSectors;
    SectorBuffer sector(geometry.u32BytesPerSector);
    uint32_t type = 0;
    if (pDevice->ReadSectors(0, sector.Data(), 1) != win32::kSuccess || pDevice->GetType(type) != win32::kSuccess)
        return win32::kFunctionFailed;
    const int32_t index = pDevice->GetIndex();

    // A boot sector in sector 0, or any floppy: the whole device is one volume.
    int32_t fsType = GetBootSectorFsType(sector.Data(), sector.Size());
    if (fsType != kFsUnknown || type == kDeviceTypeFloppy) {
        tagVolumeInfo info = OneExtentVolume(kVolumeBasic, fsType, type, index, 0, total);
        if (type == kDeviceTypeFloppy)
            info.strDriveLetter = index == 0 ? "A:" : "B:";
        out.push_back(std::move(info));
        return win32::kSuccess;
    }

    PartitionEntry entries[4];
    for (int i = 0; i < 4; ++i) {
        entries[i] = EntryAt(sector.View(), i);
        if (entries[i].boot != 0x00 && entries[i].boot != 0x80)
            return win32::kSuccess;   // no partition table
    }
    SectorBuffer boot(geometry.u32BytesPerSector);
    // A volume that starts at a sector (before the device's end): its file system from the boot sector there.
    // A count that runs past the device's end is cut at it: the sectors beyond do not exist on this device, and a
    // damaged count would otherwise send every scan of the volume through billions of sectors that fail.
    // False when the start sector cannot be read.
    auto addVolume = [&](uint64_t start, uint64_t count) {
        if (pDevice->ReadSectors(start, boot.Data(), 1) != win32::kSuccess)
            return false;
        out.push_back(OneExtentVolume(kVolumeBasic, GetBootSectorFsType(boot.Data(), boot.Size()), type, index,
                                      start, std::min<uint64_t>(count, total - start)));
        return true;
    };

    // A GUID partition table behind a protective entry: each used entry is a volume, in table order. Its entries
    // passed their checksum, so an entry whose first sector cannot be read is still listed (of no known file
    // system): the lost-partition search must not take its space for free space. When neither copy of the table
    // passes its checks, nothing is listed from it and the search looks at the whole disk.
    if (plat::IsProtectiveMbr(sector.Data(), sector.Size())) {
        std::vector<plat::GptEntry> table;
        ReadGuidPartitions(pDevice, table);
        for (const plat::GptEntry& entry : table) {
            if (!addVolume(entry.first, entry.length))
                out.push_back(OneExtentVolume(kVolumeBasic, kFsUnknown, type, index, entry.first, entry.length));
        }
        return win32::kSuccess;
    }

    for (const PartitionEntry& entry : entries) {
        // An entry of no type or no length is no volume.
        if (entry.first >= total || entry.type == 0 || entry.count == 0)
            continue;
        if (!IsExtended(entry.type)) {
            if (!addVolume(entry.first, entry.count))
                return win32::kSuccess;
            continue;
        }
        // The extended chain: each record's first entry is a logical volume (relative to the record), its second
        // the link to the next record (relative to the extended partition). A record met again ends the chain,
        // so a chain that links back never lists a volume twice.
        const uint64_t extended = entry.first;
        uint64_t current = extended;
        std::vector<uint64_t> visited;
        SectorBuffer record(geometry.u32BytesPerSector);
        for (uint32_t n = 0; n < kMaxExtendedRecords; ++n) {
            if (std::find(visited.begin(), visited.end(), current) != visited.end())
                break;
            visited.push_back(current);
            if (pDevice->ReadSectors(current, record.Data(), 1) != win32::kSuccess)
                break;
            PartitionEntry logical = EntryAt(record.View(), 0);
            PartitionEntry link = EntryAt(record.View(), 1);
            if (IsExtended(logical.type)) {
                link = logical;
            } else if (logical.type != 0 && logical.count != 0) {
                uint64_t start = current + logical.first;
                if (start >= total || !addVolume(start, logical.count))
                    break;
            }
            if (link.type == 0)
                break;
            current = extended + link.first;
        }
    }
    return win32::kSuccess;
}

uint32_t KVolumeManager::AddWholeDisk(IDeviceIO* pDevice, std::vector<tagVolumeInfo>& out)
{
    uint32_t type = 0;
    if (pDevice == nullptr || pDevice->GetType(type) != win32::kSuccess)
        return win32::kFunctionFailed;
    tagDeviceGeometry geometry;
    uint64_t total = pDevice->GetGeometry(geometry) == win32::kSuccess ? geometry.u64TotalSectors : 0;
    out.push_back(OneExtentVolume(kVolumeWholeDisk, kFsUnknown, type, pDevice->GetIndex(), 0, total));
    return win32::kSuccess;
}

bool KVolumeManager::IsDynamicDisk(IDeviceIO* pDevice)
{
    tagDeviceGeometry geometry;
    if (!DeviceGeometry(pDevice, geometry))
        return false;
    SectorBuffer sector(geometry.u32BytesPerSector);
    if (pDevice->ReadSectors(0, sector.Data(), 1) != win32::kSuccess)
        return false;
    // A disk of a GUID partition table is dynamic when the table holds the dynamic-disk database's partition.
    if (plat::IsProtectiveMbr(sector.Data(), sector.Size())) {
        std::vector<plat::GptEntry> entries;
        ReadGuidPartitions(pDevice, entries);
        return std::any_of(entries.begin(), entries.end(),
                           [](const plat::GptEntry& e) { return e.kind == plat::GptKind::LdmMetadata; });
    }
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        uint8_t type = EntryAt(sector.View(), i).type;
        if (type == 0)
            continue;
        if (type != kTypeDynamic)
            return false;
        any = true;
    }
    return any;
}

bool KVolumeManager::ReadGuidPartitions(IDeviceIO* pDevice, std::vector<plat::GptEntry>& entries)
{
    entries.clear();
    tagDeviceGeometry geometry;
    if (!DeviceGeometry(pDevice, geometry) || geometry.u32BytesPerSector < 512)
        return false;
    SectorBuffer sector(geometry.u32BytesPerSector);
    if (pDevice->ReadSectors(0, sector.Data(), 1) != win32::kSuccess ||
        !plat::IsProtectiveMbr(sector.Data(), sector.Size()))
        return false;
    auto read = [pDevice](uint64_t first, uint32_t count, uint8_t* out) {
        return pDevice->ReadSectors(first, out, count) == win32::kSuccess;
    };
    return plat::ReadGuidPartitionTable(read, geometry.u64TotalSectors, geometry.u32BytesPerSector, entries);
}

IVolumeIO* KVolumeManager::CreateVolumeIO(const tagVolumeInfo& info, uint32_t u32Index)
{
    IVolumeIO* pVolume = nullptr;
    switch (info.u32Kind) {
    case kVolumeBasic:
    case kVolumeFoundPartition:
    case kVolumeWholeDisk: pVolume = new (std::nothrow) KBasicVolumeIO; break;
    case kVolumeSimple: pVolume = new (std::nothrow) KSimpleVolumeIO; break;
    case kVolumeStriped: pVolume = new (std::nothrow) KStripeVolumeIO; break;
    case kVolumeSpanned: pVolume = new (std::nothrow) KSpannedVolumeIO; break;
    case kVolumeMirrored: pVolume = new (std::nothrow) KMirrorVolumeIO; break;
    case kVolumeRaid5: pVolume = new (std::nothrow) KRaid5VolumeIO; break;
    default: return nullptr;
    }
    if (pVolume != nullptr && !pVolume->Open(info, u32Index)) {
        delete pVolume;
        pVolume = nullptr;
    }
    return pVolume;
}

void KVolumeManager::OpenVolumes(std::vector<IVolumeIO*>& volumes, std::vector<tagVolumeInfo>& list)
{
    volumes.clear();
    for (size_t i = 0; i < list.size();) {
        IVolumeIO* pVolume = CreateVolumeIO(list[i], static_cast<uint32_t>(i));
        if (pVolume == nullptr) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        volumes.push_back(pVolume);
        ++i;
    }
}

void KVolumeManager::DeleteVolumes(std::vector<IVolumeIO*>& volumes)
{
    for (IVolumeIO* pVolume : volumes)
        delete pVolume;
    volumes.clear();
}

bool KVolumeManager::GetBootSectorSerial(const uint8_t* pSector, size_t nSize, int32_t nFsType, uint32_t& u32Serial)
{
    LeReader boot(pSector, nSize);
    switch (nFsType) {
    case kFsFat12:
    case kFsFat16: return boot.Get(fat::boot::kSerial16, u32Serial);
    case kFsFat32: return boot.Get(fat::boot::kSerial32, u32Serial);
    case kFsNtfs: return boot.Get(ntfs::boot::kSerial, u32Serial);   // the low half of the 64-bit serial
    default: return false;
    }
}

uint32_t KVolumeManager::MatchDriveLetters(std::vector<tagVolumeInfo>& list, const std::vector<IVolumeIO*>& volumes)
{
    struct Letter {
        uint32_t serial;
        char letter;
    };
    std::vector<Letter> letters;
    uint32_t mask = plat::GetLogicalDrives();
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        if ((mask & (1u << (letter - 'A'))) == 0)
            continue;
        std::string root = std::string(1, letter) + ":\\";
        uint32_t type = plat::GetDriveType(root);
        plat::VolumeInformation info;
        if ((type == plat::kDriveRemovable || type == plat::kDriveFixed || type == plat::kDriveCdRom ||
             type == plat::kDriveRamDisk) &&
            plat::GetVolumeInformation(root, info))
            letters.push_back({info.serial, letter});
    }

    // Every entry's label and serial first; then a letter goes to an entry only when exactly one entry and
    // exactly one letter carry its serial, so a cloned disk never takes its twin's letter.
    std::vector<bool> hasSerial(list.size(), false);
    std::vector<uint32_t> serials(list.size(), 0);
    for (size_t i = 0; i < list.size() && i < volumes.size(); ++i) {
        if (list[i].u32Kind == kVolumeWholeDisk)
            continue;
        std::string label;
        if (GetVolumeLabel(volumes[i], label))
            list[i].strLabel = label;
        tagDeviceGeometry geometry;
        if (volumes[i]->GetGeometry(geometry) != win32::kSuccess || geometry.u32BytesPerSector > 65536)
            continue;
        SectorBuffer sector(geometry.u32BytesPerSector);
        if (volumes[i]->ReadSectors(0, sector.Data(), 1) != win32::kSuccess)
            continue;
        int32_t fsType = GetBootSectorFsType(sector.Data(), sector.Size());
        hasSerial[i] = GetBootSectorSerial(sector.Data(), sector.Size(), fsType, serials[i]);
    }
    for (size_t i = 0; i < list.size(); ++i) {
        if (!hasSerial[i])
            continue;
        size_t sameSerial = 0;
        for (size_t j = 0; j < list.size(); ++j)
            sameSerial += hasSerial[j] && serials[j] == serials[i] ? 1 : 0;
        auto match = [&](const Letter& l) { return l.serial == serials[i]; };
        if (sameSerial != 1 || std::count_if(letters.begin(), letters.end(), match) != 1)
            continue;
        auto it = std::find_if(letters.begin(), letters.end(), match);
        list[i].strDriveLetter = std::string(1, it->letter) + ":";
        letters.erase(it);
    }
    DebugTrace("surplus letter count:%d\n", static_cast<int>(letters.size()));
    return static_cast<uint32_t>(letters.size());
}

bool KVolumeManager::GetVolumeLabel(IVolumeIO* pVolume, std::string& strLabel)
{
    strLabel.clear();
    tagDeviceGeometry geometry;
    if (pVolume == nullptr || pVolume->GetGeometry(geometry) != win32::kSuccess ||
        geometry.u32BytesPerSector > 65536)
        return false;
    SectorBuffer sector(geometry.u32BytesPerSector);
    if (pVolume->ReadSectors(0, sector.Data(), 1) != win32::kSuccess)
        return false;
    LeReader boot = sector.View();
    const uint64_t perCluster = boot.U8(fat::boot::kSectorsPerCluster);
    const uint64_t reserved = boot.U16(fat::boot::kReservedSectors);
    const uint64_t fats = boot.U8(fat::boot::kFatCount);
    // A FAT boot sector counts in its own sectors, which need not be the volume's: the root directory is placed
    // in bytes. A size field that is no sector size leaves the fields counted in the volume's sectors.
    uint64_t fatBps = boot.U16(fat::boot::kBytesPerSector);
    if (fatBps < 512 || fatBps > 4096 || (fatBps & (fatBps - 1)) != 0)
        fatBps = geometry.u32BytesPerSector;
    switch (GetBootSectorFsType(sector.Data(), sector.Size())) {
    case kFsFat12:
    case kFsFat16: {
        // The root directory follows the FATs.
        const uint64_t first = reserved + fats * boot.U16(fat::boot::kSectorsPerFat16);
        const uint64_t bytes = static_cast<uint64_t>(boot.U16(fat::boot::kRootEntries)) * kDirEntriesBytes;
        return GetFatVolumeLabelInBytes(pVolume, first * fatBps, bytes, strLabel);
    }
    case kFsFat32: {
        // Only the first sector of the root directory's first cluster.
        uint64_t root = boot.U32(fat::boot::kRootCluster32);
        if (root < 2)
            return false;
        const uint64_t first = (root - 2) * perCluster + reserved + fats * boot.U32(fat::boot::kSectorsPerFat32);
        return GetFatVolumeLabelInBytes(pVolume, first * fatBps, fatBps, strLabel);
    }
    case kFsNtfs: {
        uint64_t mft = 0;
        uint64_t mirror = 0;
        if (!__builtin_mul_overflow(boot.U64(ntfs::boot::kMftCluster), perCluster, &mft) &&
            GetNtfsVolumeLabel(pVolume, mft, strLabel))
            return true;
        return !__builtin_mul_overflow(boot.U64(ntfs::boot::kMftMirrCluster), perCluster, &mirror) &&
               GetNtfsVolumeLabel(pVolume, mirror, strLabel);
    }
    default: return false;
    }
}
