// ls VOLUME: the volume's own file system, live and deleted entries, one line per node.
#include <string>
#include <vector>

#include "fslisting.h"
#include "harness.h"

namespace {

int List(const std::vector<std::string>& args)
{
    harness::VolumeArg volume;
    size_t pos = 0;
    std::string error;
    if (!volume.Parse(args, pos, error))
        return harness::Fail(error);
    if (pos != args.size())
        return harness::Fail(std::string("usage: ls ") + harness::kVolumeArgUsage);
    harness::FsListing listing;
    if (!listing.OpenOwn(volume, error))
        return harness::Fail(error);
    if (!listing.Print()) {
        harness::Fail("cannot write to standard output");
        return 1;
    }
    return 0;
}

HARNESS_COMMAND("ls", "INDEX|--image PATH", List);

}  // namespace
