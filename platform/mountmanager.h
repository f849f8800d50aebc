// The stand-in mount manager: which drive letters this machine has and which volume each one holds.
//
// A: and B: are the attached floppies that carry a FAT boot sector. C: onward go to each FAT or NTFS volume of the
// attached hard disks, in disk order and then in partition-table order (primary entries in order, an extended
// partition's logical volumes where its entry stands, the entries of a GUID partition table in its order), until
// Z:. A disk whose first sector is itself a boot sector is one volume. Like an operating system, it reads the
// devices itself, read-only, and mounts nothing of a disk that belongs to a dynamic disk group. Serial and label come from the boot sector. The answers follow the device
// table: when it changes (or an attached image changes), the letters are worked out again.
#pragma once

#include <cstdint>
#include <string>

#include "platform/devicetable.h"

namespace plat {

// Drive types of a root directory.
constexpr uint32_t kDriveUnknown = 0;
constexpr uint32_t kDriveNoRootDir = 1;
constexpr uint32_t kDriveRemovable = 2;
constexpr uint32_t kDriveFixed = 3;
constexpr uint32_t kDriveCdRom = 5;
constexpr uint32_t kDriveRamDisk = 6;

// Bit n set: the letter 'A' + n is mounted.
uint32_t GetLogicalDrives();

// The drive type of a root directory "X:\" (the letter in either case): removable for floppies and removable
// disks, fixed for other disks, kDriveNoRootDir for a letter that is not mounted or a text that is no root.
uint32_t GetDriveType(const std::string& rootPath);

struct VolumeInformation {
    std::string label;       // from the boot sector, blanks at the end removed; empty when it has none
    uint32_t serial = 0;     // the volume serial number (the low half of an NTFS serial)
    std::string fileSystem;  // "FAT", "FAT32" or "NTFS"
};

// The volume information of a mounted root directory; false when the letter is not mounted.
bool GetVolumeInformation(const std::string& rootPath, VolumeInformation& info);

// The device entry that shows the volume of drive letter C: + nIndex (0 to 23) as a device of its own: the disk's
// path and sector size with a window over the volume. Null when that letter is not a mounted hard-disk volume.
// The entry stays valid until the letters are worked out again.
const DeviceEntry* FindMountedVolume(int32_t nIndex);

}  // namespace plat
