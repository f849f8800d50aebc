// Deep-scan corpus tests: real files laid out in a volume image at sector boundaries, with filler between them, and
// a driver that runs a file type over the image the way a scan pass does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contract/rawcontract.h"

namespace testsupport {

struct CorpusFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

struct PlacedFile {
    std::string name;
    uint64_t firstSector;
    uint64_t size;
};

// Every file of a folder below tests/corpus/ (sorted by name); empty when the folder is missing.
std::vector<CorpusFile> LoadCorpusFolder(const std::string& folder);

// Lays the files out one after another, each at a sector boundary, with 1 to 40 sectors of filler before each
// (zeros or pseudo-random bytes, alternately, from the seed). Every third file starts two sectors before a
// 512-sector boundary, so it straddles two scan buffers. The image ends with filler too. placed receives where each
// file went, in the order given.
std::vector<uint8_t> AssembleVolume(const std::vector<CorpusFile>& files, uint32_t bytesPerSector, uint32_t seed,
                                    std::vector<PlacedFile>& placed);

// Runs one type over the whole volume as the scan pass does: BeginScan, then buffers of sectorsPerChunk sectors in
// ascending order (the last one shorter), then EndScan. Returns the hits in the order reported.
std::vector<tagRawFileHit> ScanVolumeWithType(IRawFileType& type, IVolumeIO& volume, uint64_t totalSectors,
                                              uint32_t bytesPerSector, uint32_t sectorsPerChunk = 512);

}  // namespace testsupport
