// Where a folder of this machine is stored, and whether writing there would write onto the volume being
// recovered: the folder's file system is found by its device number (st_dev), and sysfs tells where that device
// lies: on its own block device, inside the whole disk of a partition, or inside the image behind a loop device.
// The volume's pieces come from the device table. What cannot be known (a file system without a block device,
// device-mapper stacks) counts as elsewhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct tagVolumeInfo;

// A byte range of a block device or of a regular file (an image).
struct tagStorageSpan {
    bool bFile = false;
    uint64_t u64Device = 0;  // the block device's number, or the file's st_dev
    uint64_t u64Inode = 0;   // the file's inode
    uint64_t u64Start = 0;
    uint64_t u64Length = 0;  // 0: to the end
};

struct tagFolderStorage {
    std::string strName;  // the mount's source and mount point, for messages; the folder itself when unknown
    std::vector<tagStorageSpan> Spans;
};

// The file system that holds the folder. sysRoot and mountInfo are the system's but for tests.
tagFolderStorage DescribeFolderStorage(const std::string& folder, const std::string& sysRoot = "/sys",
                                       const std::string& mountInfo = "/proc/self/mountinfo");
// Where the bytes of block device dev lie, as sysfs under sysRoot describes it.
std::vector<tagStorageSpan> StorageSpansOfDevice(uint64_t dev, const std::string& sysRoot);
// The volume's pieces on the devices of the device table.
std::vector<tagStorageSpan> VolumeSpans(const tagVolumeInfo& info, uint32_t bytesPerSector);
bool SpansOverlap(const std::vector<tagStorageSpan>& a, const std::vector<tagStorageSpan>& b);
// True when writing into the folder would write onto the volume.
bool IsFolderOnVolume(const std::string& folder, const tagVolumeInfo& info, uint32_t bytesPerSector);
