// cat VOLUME ID: one listed file's bytes through its stream, to standard output. As save does, sectors that cannot
// be read (a bad sector, or a size that runs past the volume's end) are written as zeros and named on standard
// error; the exit code is then 1.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fslisting.h"
#include "harness.h"
#include "kernel/fs/krawsupport.h"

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
    uint64_t size = 0;
    if (!stream || stream->GetSize(&size) != kStreamOk)
        return harness::Fail("the file's data cannot be opened");
    const uint32_t bytesPerSector = volume.BytesPerSector() != 0 ? volume.BytesPerSector() : 512;
    std::vector<uint8_t> buffer(uint64_t{KRawSupport::kCopySectors} * bytesPerSector);
    uint64_t unread = 0;
    for (uint64_t position = 0; position < size;) {
        const uint64_t n = std::min<uint64_t>(buffer.size(), size - position);
        unread += KRawSupport::ReadStreamPiece(*stream, position, n, bytesPerSector, buffer.data());
        if (std::fwrite(buffer.data(), 1, n, stdout) != n)
            return harness::Fail("writing to standard output failed");
        position += n;
    }
    if (std::fflush(stdout) != 0)
        return harness::Fail("writing to standard output failed");
    if (unread == 0)
        return 0;
    // The name as save would write it: one line, whatever bytes the disk gave.
    const std::string name = KRawSupport::MakeSafeFileName(record->pName != nullptr ? record->pName : "");
    std::fprintf(stderr, "warning: %s: %llu unreadable sector(s) written as zeros\n", name.c_str(),
                 static_cast<unsigned long long>(unread));
    return 1;
}

HARNESS_COMMAND("cat", "INDEX|--image PATH ID", Cat);

}  // namespace
