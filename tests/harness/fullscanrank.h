// The full scan as the harness runs it: the FAT and the NTFS reader (created in that order, as the program does for
// Advanced Recovery) over one volume, and the candidates of both ranked together as the candidate page ranks them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fslisting.h"
#include "kernel/fs/tagfsinfo.h"

namespace harness {

// One candidate: its reader, its index in that reader, and its public record.
struct FoundCandidate {
    IFileSystem* pReader = nullptr;
    int32_t nIndex = 0;
    tagFsInfo info;
};

struct FullScanResult {
    // By score (a signed 32-bit number), the best first; equal scores in reader order, then candidate order.
    std::vector<FoundCandidate> ranked;
    tagScanCounters counters;
    uint64_t u64ReadErrorSectors = 0;
};

// Creates both readers in the listing (so that a chosen candidate can be listed by it), runs the scan pass over
// the volume to its end and ranks the candidates. False, with a message, when a reader cannot be made or the
// pass cannot start.
bool RunFullScan(VolumeArg& volume, FsListing& listing, FullScanResult& result, std::string& error);

}  // namespace harness
