// What a volume holds that tells it apart from another of the same size and place: the serial number, label and
// geometry of its boot sector (FAT or NTFS), the disk signature and partition table of a partitioned disk (with the
// disk's GUID when it is partitioned by GUID), or else the bytes of its first sector. Fields that change while a
// volume is in use (the dirty flags, the free-space counters) are left out, so a volume keeps its digest when it
// has been mounted since.
#pragma once

#include <cstdint>

class IVolumeIO;

// A 64-bit digest of those fields. Volumes whose first sector cannot be read (or whose sector size is not known),
// or holds only zeros, all have the digest of nothing.
uint64_t VolumeContentDigest(IVolumeIO* volume);
