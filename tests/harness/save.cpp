// save VOLUME ID DIR: saves one listed file into DIR through the reader's SaveFile and prints its result code.
#include <cstdio>
#include <string>
#include <vector>

#include "fslisting.h"
#include "harness.h"
#include "kernel/fs/krawsupport.h"

namespace {

int Save(const std::vector<std::string>& args)
{
    harness::VolumeArg volume;
    harness::FsListing listing;
    const tagFileNode* record = nullptr;
    size_t extraAt = 0;
    std::string error;
    if (!harness::OpenListedFile(args, "save", " DIR", 1, volume, listing, record, extraAt, error))
        return harness::Fail(error);
    std::string path = KRawSupport::JoinOutputPath(args[extraAt], record->pName != nullptr ? record->pName : "");
    std::printf("%u\n", listing.Reader()->SaveFile(record, path));
    return 0;
}

HARNESS_COMMAND("save", "INDEX|--image PATH ID DIR", Save);

}  // namespace
