// The global volume list's records: one tagVolumeInfo per volume, each with its pieces on devices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contract/rawcontract.h"

enum VolumeKind : uint32_t {
    kVolumeBasic = 1,
    kVolumeSimple = 2,
    kVolumeStriped = 3,
    kVolumeSpanned = 4,
    kVolumeMirrored = 5,
    kVolumeRaid5 = 6,
    kVolumeFoundPartition = 16,
    kVolumeWholeDisk = 256,
    kVolumeAssembling = 0xFFFFFFFFu,
};

// File-system codes of a boot sector.
enum FsCode : int32_t {
    kFsUnknown = -1,
    kFsRaw = 0,
    kFsFat12 = 1,
    kFsFat16 = 6,
    kFsNtfs = 7,
    kFsFat32 = 11,
};

struct tagVolumeExtent {
    uint32_t u32ColumnIndex = 0;   // column of a striped or RAID-5 member
    uint32_t u32DeviceType = 0;
    uint32_t u32DeviceIndex = 0;
    uint64_t u64DeviceStart = 0;   // first sector of the piece on the device
    uint64_t u64VolumeStart = 0;   // first sector of the piece inside the volume
    uint64_t u64Length = 0;        // sectors in the piece
};

// Copies copy every field, the pVolumeIO pointer included; the record never frees the IVolumeIO.
struct tagVolumeInfo {
    uint32_t u32Kind = kVolumeBasic;
    int32_t nFsType = kFsUnknown;
    std::string strDriveLetter;    // "C:", empty when none
    std::string strLabel;
    std::vector<tagVolumeExtent> Extents;
    uint64_t u64VolumeSectors = 0;
    uint32_t u32StripeSize = 0;
    IVolumeIO* pVolumeIO = nullptr;
};

// A list of volumes that owns the IVolumeIO of each entry.
class VolumeInfoArray : public std::vector<tagVolumeInfo> {
public:
    VolumeInfoArray() = default;
    VolumeInfoArray(const VolumeInfoArray&) = delete;
    VolumeInfoArray& operator=(const VolumeInfoArray&) = delete;
    virtual ~VolumeInfoArray() { Clear(); }

    // Deletes every entry's IVolumeIO, then removes every entry.
    void Clear()
    {
        for (tagVolumeInfo& info : *this) {
            delete info.pVolumeIO;
            info.pVolumeIO = nullptr;
        }
        clear();
    }
    // Appends a copy of each entry of the other list.
    void Append(const std::vector<tagVolumeInfo>& other) { insert(end(), other.begin(), other.end()); }
};
