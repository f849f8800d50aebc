// A mirrored dynamic volume: every member holds the whole volume; the first member that reads answers.
#pragma once

#include <cstdint>

#include "kernel/volume/kspannedvolumeio.h"

class KMirrorVolumeIO : public KSpannedVolumeIO {
public:
    KMirrorVolumeIO() = default;
    ~KMirrorVolumeIO() override = default;

    // Tries the members in order; the code of the last one when all fail, 1627 without members.
    uint32_t ReadSectors(uint64_t u64FirstSector, void* pBuffer, uint32_t u32Count) override;
    // True when every extent has its device and at least one member answers its geometry.
    bool Open(const tagVolumeInfo& info, uint32_t u32Index) override;
};
