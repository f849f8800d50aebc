// save VOLUME ID DIR: saves one listed file into DIR through the reader's SaveFile and prints its result code.
// Sectors that could not be read and were written as zeros are named on standard error.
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
    IFileSystem* reader = listing.Reader();
    std::printf("%u\n", reader->SaveFile(record, path));
    std::fflush(stdout);
    if (uint64_t unread = reader->GetUnreadSectors(); unread != 0)
        std::fprintf(stderr, "warning: %s: %llu unreadable sector(s) written as zeros\n", path.c_str(),
                     static_cast<unsigned long long>(unread));
    return 0;
}

HARNESS_COMMAND("save", "INDEX|--image PATH ID DIR", Save);

}  // namespace
