/*
 * Runs one scan pass over a volume for a FAT and an NTFS reader, then gathers the candidates of
 * both into one list sorted by score. The rows point to readers made through the caller's listing,
 * so that listing has to outlive the result.
 */
#include "fullscanrank.h"

#include <algorithm>

#include "kernel/fs/kscanpass.h"

namespace harness {

bool RunFullScan(VolumeArg& volume, FsListing& listing, FullScanResult& result, std::string& error)
{
    std::vector<IFileSystem*> readers;
    for (uint32_t kind : {kKindFat32, kKindNtfs}) {
        IFileSystem* reader = listing.CreateReader(volume, kind, error);
        if (reader == nullptr)
            return false;
        // CreateReader leaves the last reader made, the NTFS one, as the listing's current reader;
        // listing a FAT candidate needs SetReader first.
        readers.push_back(reader);
    }
    KScanPass pass;
    const uint32_t code = pass.Run(volume.Volume(), readers);
    if (code != 0) {
        error = "the scan pass failed with code " + std::to_string(code);
        return false;
    }
    result.counters = pass.GetCounters();
    result.u64ReadErrorSectors = pass.GetReadErrorSectors();
    result.ranked.clear();
    for (IFileSystem* reader : readers) {
        uint32_t count = 0;
        if (!reader->GetFsInfoCount(&count))
            continue;
        for (uint32_t j = 0; j < count; ++j) {
            FoundCandidate row;
            row.pReader = reader;
            row.nIndex = static_cast<int32_t>(j);
            if (reader->GetFsInfo(row.nIndex, &row.info))
                result.ranked.push_back(row);
        }
    }
    // Compared as signed, a score of 0xFFFFFFFF is -1 and ranks below 0. The stable sort keeps
    // ties in the order gathered.
    std::stable_sort(result.ranked.begin(), result.ranked.end(), [](const FoundCandidate& a, const FoundCandidate& b) {
        return static_cast<int32_t>(a.info.u32Score) > static_cast<int32_t>(b.info.u32Score);
    });
    return true;
}

}  // namespace harness
