// lsfound VOLUME RANK: the full scan as `fullscan` runs it, then the candidate of that rank listed like `ls`
// (LoadFileSystem with its index in its reader, BuildFileTree).
#include <string>
#include <vector>

#include "fullscanrank.h"
#include "harness.h"

namespace {

// Bad arguments, a failed scan, a rank past the results and a failed load each return the 2 that
// Fail gives; a listing that cannot be written returns 1 instead.
int ListFound(const std::vector<std::string>& args)
{
    const std::string usage = std::string("usage: lsfound ") + harness::kVolumeArgUsage + " RANK";
    harness::VolumeArg volume;
    size_t pos = 0;
    std::string error;
    if (!volume.Parse(args, pos, error))
        return harness::Fail(error);
    uint64_t rank = 0;
    // Exactly one argument must be left after the volume. Rank 0 is refused because ranks count
    // from 1 and rank - 1 below would wrap round.
    if (pos + 1 != args.size() || !harness::ParseU64(args[pos], rank) || rank == 0)
        return harness::Fail(usage);
    harness::FsListing listing;
    harness::FullScanResult result;
    if (!harness::RunFullScan(volume, listing, result, error))
        return harness::Fail(error);
    if (rank > result.ranked.size())
        return harness::Fail("no candidate of rank " + args[pos] + " (the scan found " +
                             std::to_string(result.ranked.size()) + ")");
    // With three candidates, rank 3 takes ranked[2], while rank 4 was stopped by the check above.
    const harness::FoundCandidate& row = result.ranked[rank - 1];
    // The listing works on the candidate's own reader, which has to load the entry at nIndex
    // before the tree can be built.
    listing.SetReader(row.pReader);
    if (uint32_t code = row.pReader->LoadFileSystem(row.nIndex); code != 0)
        return harness::Fail("listing the candidate failed with code " + std::to_string(code));
    if (!listing.BuildTree(error))
        return harness::Fail(error);
    if (!listing.Print()) {
        harness::Fail("cannot write to standard output");
        return 1;
    }
    return 0;
}

HARNESS_COMMAND("lsfound", "INDEX|--image PATH RANK", ListFound);

}  // namespace
