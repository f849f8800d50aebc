// fullscan VOLUME: the full scan with the FAT and NTFS readers; one line per candidate, best first (rank from 1,
// file-system code, first sector, sector count, sectors per cluster, score, files, folders, label), then one line
// of the scan's counters ("counters" and name=value fields).
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "fullscanrank.h"
#include "harness.h"

namespace {

int FullScan(const std::vector<std::string>& args)
{
    harness::VolumeArg volume;
    size_t pos = 0;
    std::string error;
    if (!volume.Parse(args, pos, error))
        return harness::Fail(error);
    if (pos != args.size())
        return harness::Fail(std::string("usage: fullscan ") + harness::kVolumeArgUsage);
    harness::FsListing listing;
    harness::FullScanResult result;
    if (!harness::RunFullScan(volume, listing, result, error))
        return harness::Fail(error);
    size_t rank = 0;
    for (const harness::FoundCandidate& row : result.ranked) {
        const tagFsInfo& i = row.info;
        std::printf("%zu\t%" PRId32 "\t%" PRIu64 "\t%" PRIu64 "\t%u\t%" PRId32 "\t%" PRIu32 "\t%" PRIu32 "\t%s\n",
                    ++rank, i.nFsCode, i.u64FirstSector, i.u64SectorCount, unsigned{i.u16SectorsPerCluster},
                    static_cast<int32_t>(i.u32Score), i.u32FilesMatched, i.u32FoldersMatched,
                    harness::EscapeText(i.szLabel).c_str());
    }
    const tagScanCounters& c = result.counters;
    std::printf("counters\tfat_boot=%" PRIu32 "\tfat_dir_starts=%" PRIu32 "\tfat_dir_sectors=%" PRIu32
                "\tfat_files=%" PRIu32 "\tntfs_boot=%" PRIu32 "\tntfs_records=%" PRIu32 "\traw_files=%" PRIu32
                "\tunused=%" PRIu32 "\tread_error_sectors=%" PRIu64 "\n",
                c.u32FatBootSectors, c.u32FatDirectoryStarts, c.u32FatDirectorySectors, c.u32FatFileEntries,
                c.u32NtfsBootSectors, c.u32NtfsFileRecords, c.u32RawFilesFound, c.u32Unused,
                result.u64ReadErrorSectors);
    return 0;
}

HARNESS_COMMAND("fullscan", "INDEX|--image PATH", FullScan);

}  // namespace
