// cat VOLUME ID: one listed file's bytes through its stream, to standard output.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fslisting.h"
#include "harness.h"

namespace {

int Cat(const std::vector<std::string>& args)
{
    harness::VolumeArg volume;
    harness::FsListing listing;
    const tagFileNode* record = nullptr;
    size_t extraAt = 0;
    std::string error;
    if (!harness::OpenListedFile(args, "cat", "", 0, volume, listing, record, extraAt, error))
        return harness::Fail(error);
    std::unique_ptr<IOutStream> stream(listing.Reader()->OpenStream(record));
    if (!stream)
        return harness::Fail("the file's data cannot be opened");
    std::vector<char> buffer(1 << 20);
    for (;;) {
        uint64_t done = 0;
        uint32_t result = stream->Read(buffer.data(), buffer.size(), &done);
        if (done > 0 && std::fwrite(buffer.data(), 1, done, stdout) != done)
            return harness::Fail("writing to standard output failed");
        if (result == kStreamError)
            return harness::Fail("reading the file failed");
        if (done < buffer.size())
            break;
    }
    return std::fflush(stdout) == 0 ? 0 : harness::Fail("writing to standard output failed");
}

HARNESS_COMMAND("cat", "INDEX|--image PATH ID", Cat);

}  // namespace
