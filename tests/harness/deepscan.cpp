// deepscan VOLUME [EXT...]: the scan pass through the signature-scan reader with the file types of those extensions
// (all when none is given); one line per hit (extension, first sector, size in bytes, name), then the count per
// type (extension, count, type name). Plug-ins come from the harness's own folder.
#include <cstdio>
#include <string>
#include <vector>

#include "deepscanreport.h"
#include "harness.h"
#include "volumearg.h"

namespace {

int DeepScan(const std::vector<std::string>& args)
{
    harness::VolumeArg volume;
    size_t pos = 0;
    std::string error;
    if (!volume.Parse(args, pos, error))
        return harness::Fail(error);
    const std::vector<std::string> extensions(args.begin() + static_cast<long>(pos), args.end());
    std::string text;
    std::string notes;
    if (!harness::DeepScanReport(volume.Volume(), extensions, text, notes, error))
        return harness::Fail(error);
    std::fputs(notes.c_str(), stderr);
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        return harness::Fail("cannot write to standard output");
    return 0;
}

HARNESS_COMMAND("deepscan", "INDEX|--image PATH [EXT...]", DeepScan);

}  // namespace
