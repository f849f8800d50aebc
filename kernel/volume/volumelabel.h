// The label of a FAT or NTFS volume, read straight from its directory or its MFT.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class IVolumeIO;

// Searches the listed sectors (a root directory), in order, for the volume-label entry: long-name and deleted
// entries are passed over, an entry starting with 0 ends the directory. The label is the entry's 11 name bytes
// (up to a 0 byte) without blanks and tabs at the ends. False when the volume has no usable geometry, a sector
// lies beyond the volume or cannot be read, or the directory ends without a label. Sectors are the volume's own,
// of whatever size its geometry gives.
bool GetFatVolumeLabel(IVolumeIO* volume, const std::vector<uint64_t>& sectors, std::string& label);

// The same over a byte range of the volume (a root directory placed by a file system whose sectors are not the
// volume's): the range may start inside a volume sector. False as above, and for a range longer than a root
// directory can be.
bool GetFatVolumeLabelInBytes(IVolumeIO* volume, uint64_t firstByte, uint64_t byteCount, std::string& label);

// Reads the $VOLUME_NAME of MFT record 3, the MFT starting at volume sector mftStart (the $MFT's or the
// $MFTMirr's first sector). The record size is taken from record 0 there (1024 bytes when record 0 cannot tell);
// the sectors read follow from it and the volume's bytes per sector. The label is UTF-8, "_" standing for what
// cannot be converted, at most 511 bytes. False when the geometry fails, the record lies beyond the volume or
// cannot be read, CheckFileRecord refuses it, or it has no non-empty $VOLUME_NAME.
bool GetNtfsVolumeLabel(IVolumeIO* volume, uint64_t mftStart, std::string& label);
