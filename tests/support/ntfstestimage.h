// An NTFS image file opened as a FakeVolumeIO, with what its boot sector says about the MFT, for tests that read
// MFT records straight from the image (tests cross-check them with The Sleuth Kit).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fakevolumeio.h"

namespace testsupport {

struct NtfsTestImage {
    std::unique_ptr<FakeVolumeIO> volume;
    uint32_t bytesPerSector = 0;
    uint32_t sectorsPerCluster = 0;
    uint32_t recordSize = 0;
    uint64_t mftSector = 0;
    uint64_t mftMirrSector = 0;
    uint32_t recordsInFirstRun = 0;   // records in the $MFT's first data run (records 0 .. this - 1 are contiguous)

    // Opens the image; false (with the reason) when it cannot be read or is not NTFS.
    bool Open(const std::string& path, std::string& why);
    // The raw bytes of MFT record r (no fixups applied); r must lie in the first run.
    std::vector<uint8_t> Record(uint32_t r) const;
};

}  // namespace testsupport
