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
    size_t pos = 0;
    std::string error;
    uint32_t id = 0;
    if (!volume.Parse(args, pos, error))
        return harness::Fail(error);
    if (args.size() != pos + 1 || !harness::ParseRecordId(args[pos], id))
        return harness::Fail(std::string("usage: cat ") + harness::kVolumeArgUsage + " ID");
    harness::FsListing listing;
    if (!listing.OpenOwn(volume, error))
        return harness::Fail(error);
    const tagFileNode* record = listing.FindRecord(id);
    if (record == nullptr)
        return harness::Fail("no listed file has id " + args[pos]);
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
