// save VOLUME ID DIR: saves one listed file into DIR through the reader's SaveFile and prints its result code.
#include <cstdio>
#include <string>
#include <vector>

#include "fslisting.h"
#include "harness.h"
#include "kernel/krawsupport.h"

namespace {

int Save(const std::vector<std::string>& args)
{
    harness::VolumeArg volume;
    size_t pos = 0;
    std::string error;
    uint32_t id = 0;
    if (!volume.Parse(args, pos, error))
        return harness::Fail(error);
    if (args.size() != pos + 2 || !harness::ParseRecordId(args[pos], id))
        return harness::Fail(std::string("usage: save ") + harness::kVolumeArgUsage + " ID DIR");
    harness::FsListing listing;
    if (!listing.OpenOwn(volume, error))
        return harness::Fail(error);
    const tagFileNode* record = listing.FindRecord(id);
    if (record == nullptr)
        return harness::Fail("no listed file has id " + args[pos]);
    std::string path = KRawSupport::JoinOutputPath(args[pos + 1], record->pName != nullptr ? record->pName : "");
    uint32_t code = listing.Reader()->SaveFile(record, path);
    std::printf("%u\n", code);
    return 0;
}

HARNESS_COMMAND("save", "INDEX|--image PATH ID DIR", Save);

}  // namespace
