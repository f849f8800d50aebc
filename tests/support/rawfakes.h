// Small fakes of the plug-in contract for fuzz targets and benchmarks, which link no test framework.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "contract/rawcontract.h"
#include "kernel/device/ideviceio.h"
#include "tests/support/fakevolumeio.h"

namespace testsupport {

// The volume the plug-in's types read in fuzz targets and benchmarks: the bytes held elsewhere, sectors past them
// reading as zeros up to the byte offset failFrom, where reads fail with 1100 (end of media) as at a device's end;
// with failEverySeventh, every read whose first sector is a multiple of 7 fails too. It has no geometry (1627) and
// keeps no log of its reads.
inline FakeVolumeIO BytesVolume(const uint8_t* data, size_t size, uint32_t bytesPerSector, uint64_t failFrom,
                                bool failEverySeventh = false)
{
    FakeVolumeIO volume(data, size, bytesPerSector);
    volume.SetTotalSectors(failFrom / bytesPerSector);
    volume.FailGeometry(1627);
    volume.FailReadsStartingAtMultiplesOf(failEverySeventh ? 7 : 0);
    volume.KeepReadLog(false);
    return volume;
}

// A hit list that only counts.
class KCountingHits final : public IRawFileArray {
public:
    void Clear() override { count = 0; }
    void Add(const tagRawFileHit*) override { ++count; }
    int32_t GetCount() override { return count; }
    bool GetAt(int32_t, tagRawFileHit*) override { return false; }
    int32_t count = 0;
};

}  // namespace testsupport
