// The process-wide volume list and the discovery that fills it: floppies, partition tables with their extended
// chains, partitions that no table lists any more, dynamic disks, and whole disks, each entry with the IVolumeIO
// that reads it. KVolumeManager holds no data of its own: any number of them see the one list and the two
// discovery switches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "contract/rawcontract.h"
#include "kernel/device/ideviceio.h"
#include "kernel/base/iprogress.h"
#include "kernel/base/volumeinfo.h"
#include "platform/guidpartitiontable.h"

// The global volume list. It is made on first use, after the device list, so that at exit it is destroyed (and
// deletes its IVolumeIO objects and their devices) while the device list still exists.
VolumeInfoArray& GetGlobalVolumeList();

// One unpartitioned area of a device, in its sectors.
struct tagFreeArea {
    uint64_t u64First = 0;
    uint64_t u64Length = 0;
};

// One disk that holds a dynamic-disk private header, with the header's numbers (in sectors).
struct tagDynamicDiskInfo {
    IDeviceIO* pDevice = nullptr;   // open, borrowed from the caller
    uint64_t u64LogicalDiskStart = 0;
    uint64_t u64LogicalDiskSize = 0;
    uint64_t u64DatabaseStart = 0;
    uint64_t u64DatabaseSize = 0;
    std::string strDiskId;          // at most 64 characters
};

// The records of a dynamic-disk database that volumes are built from. Texts longer than their room are cut.
struct tagVblkComponent {
    uint64_t u64Id = 0;
    std::string strName;            // up to 127
    std::string strState;           // up to 14
    uint8_t u8Layout = 0;           // 1 striped, 2 concatenated, 3 RAID-5
    uint64_t u64ChildCount = 0;     // partitions
    uint64_t u64ParentId = 0;       // the volume
    uint64_t u64StripeSize = 0;     // with flag 0x10
    uint64_t u64ColumnCount = 0;    // with flag 0x10
};

struct tagVblkPartition {
    uint64_t u64Id = 0;
    std::string strName;
    uint64_t u64Start = 0;          // on the disk, from the logical disk start
    uint64_t u64VolumeOffset = 0;
    uint64_t u64Size = 0;
    uint64_t u64ParentId = 0;       // the component
    uint64_t u64DiskId = 0;         // the disk record
    uint64_t u64ColumnIndex = 0;    // with flag 0x08
};

struct tagVblkDisk {
    uint64_t u64Id = 0;
    std::string strName;
    std::string strDiskGuid;        // up to 64
    std::string strAlternateName;   // type 0x34 only, when present
};

struct tagVblkDiskGroup {
    uint64_t u64Id = 0;
    std::string strName;
    std::string strText1;           // up to 64
    std::string strText2;           // up to 64
};

struct tagVblkVolume {
    uint64_t u64Id = 0;
    std::string strName;
    std::string strVolumeType;      // up to 127
    std::string strState;           // 14 bytes as they stand
    uint8_t u8VolumeType = 0;
    uint8_t u8Byte = 0;
    uint8_t u8Flags = 0;
    uint64_t u64ComponentCount = 0;
    uint64_t u64Size = 0;           // sectors
    uint8_t u8PartitionType = 0;
    uint8_t guid[16] = {};
    std::string strExtra;           // with flag 0x02, up to 15
};

// One assembled database record: the 24-byte header (numbers big-endian as on disk) and all its data.
using VblkRecord = std::vector<uint8_t>;

class KVolumeManager : public IProgress_Server {
public:
    KVolumeManager() = default;
    ~KVolumeManager() override = default;

    // Rebuilds the global list from scratch: whole disks, then basic volumes (floppies first), then dynamic
    // volumes. Reports progress (stage 0); cannot be cancelled and reports no error: an empty list says nothing
    // was found. The old list stays as it is until the new one replaces it whole at the end.
    void ScanVolumes();
    int32_t GetVolumeCount();
    // Entry i (below the count; callers check) and its IVolumeIO, owned by the list.
    tagVolumeInfo* GetVolumeInfo(int32_t i);
    IVolumeIO* GetVolumeIO(int32_t i);
    void ClearVolumes();

    // The two discovery switches, both on at start; they take effect at the next scan.
    static bool GetInitBasicVolume();
    static void SetInitBasicVolume(bool bOn);
    static bool GetInitDynamicVolume();
    static void SetInitDynamicVolume(bool bOn);

    // The label of a FAT or NTFS volume, read from its root directory or its MFT; false when there is none.
    bool GetVolumeLabel(IVolumeIO* pVolume, std::string& strLabel);

    // Steps of the scan.
    uint32_t ReadDisk(IDeviceIO* pDevice, std::vector<tagVolumeInfo>& out);
    uint32_t ReadPartitionTable(IDeviceIO* pDevice, std::vector<tagVolumeInfo>& out);
    uint32_t AddWholeDisk(IDeviceIO* pDevice, std::vector<tagVolumeInfo>& out);
    bool IsDynamicDisk(IDeviceIO* pDevice);
    // The used entries of the GUID partition table of a disk whose master boot record only protects one; false
    // when the disk has none or neither copy of it passes its checks.
    static bool ReadGuidPartitions(IDeviceIO* pDevice, std::vector<plat::GptEntry>& entries);
    IVolumeIO* CreateVolumeIO(const tagVolumeInfo& info, uint32_t u32Index);
    void OpenVolumes(std::vector<IVolumeIO*>& volumes, std::vector<tagVolumeInfo>& list);
    void DeleteVolumes(std::vector<IVolumeIO*>& volumes);

    // Drive letters: gives each opened entry (not a whole disk) its label and, when exactly one entry and
    // exactly one of the platform's letters carry its serial, that letter. Returns the letters left over.
    uint32_t MatchDriveLetters(std::vector<tagVolumeInfo>& list, const std::vector<IVolumeIO*>& volumes);
    // The serial number of a volume's boot sector of the given file system; false for any other code.
    static bool GetBootSectorSerial(const uint8_t* pSector, size_t nSize, int32_t nFsType, uint32_t& u32Serial);

    // The lost-partition search.
    void GetFreeAreas(const std::vector<tagVolumeInfo>& partitions, std::vector<tagFreeArea>& areas,
                      IDeviceIO* pDevice);
    bool SearchFreeArea(uint64_t u64AreaStart, uint64_t u64AreaLength, std::vector<tagVolumeInfo>& partitions,
                        IDeviceIO* pDevice);
    bool CheckNtfsBootSector(uint64_t u64Sector, const uint8_t* pBoot, IDeviceIO* pDevice);
    bool CheckFat32BootSector(uint64_t u64Sector, const uint8_t* pBoot, IDeviceIO* pDevice);

    // The dynamic-disk database.
    uint32_t ReadDynamicDisks(std::vector<IDeviceIO*>& disks, std::vector<tagVolumeInfo>& out, uint32_t& u32Step);
    bool ParseDatabase(size_t k, std::vector<tagDynamicDiskInfo>& disks, std::vector<tagVolumeInfo>& out);
    bool AssembleVolume(const std::vector<tagDynamicDiskInfo>& disks, const std::vector<VblkRecord>& records,
                        uint64_t u64VolumeId, uint64_t u64ComponentCount, tagVolumeInfo& volume);
    bool AddPartitionExtents(const std::vector<tagDynamicDiskInfo>& disks, const std::vector<VblkRecord>& records,
                             uint64_t u64ComponentId, uint64_t u64PartitionCount, tagVolumeInfo& volume);

    // Record helpers of the database. A record is walked field by field inside its own bytes: one that ends
    // before its fields is refused, never read past.
    static const VblkRecord* FindVblkById(const std::vector<VblkRecord>& records, uint64_t u64Id);
    static const VblkRecord* FindComponent(const std::vector<VblkRecord>& records, size_t& index,
                                           uint64_t u64VolumeId, tagVblkComponent& component);
    static const VblkRecord* FindPartition(const std::vector<VblkRecord>& records, size_t& index,
                                           uint64_t u64ComponentId, tagVblkPartition& partition);
    static bool ParseVblk(const VblkRecord& record, tagVblkComponent& out);
    static bool ParseVblk(const VblkRecord& record, tagVblkPartition& out);
    static bool ParseVblk(const VblkRecord& record, tagVblkDisk& out);
    static bool ParseVblk(const VblkRecord& record, tagVblkDiskGroup& out);
    static bool ParseVblk(const VblkRecord& record, tagVblkVolume& out);
    // Puts the records of a database's record area together: each record of one or more pieces (slots of
    // u32RecordSize bytes) becomes one block of its header and data. Records whose sizes do not add up are left
    // out.
    static std::vector<VblkRecord> AssembleRecords(const uint8_t* pArea, size_t nAreaBytes, uint32_t u32RecordSize);
    // Two volumes are the same: kind, file system, size, stripe size and every extent.
    static bool IsSameVolume(const tagVolumeInfo& a, const tagVolumeInfo& b);
};
