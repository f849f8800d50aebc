// The scan pass and the deep scan over an image held in the page cache, against `cat IMAGE > /dev/null` and
// PhotoRec on the same image. Prints each time and each throughput ratio (ours relative to the other: above 1 means
// we are faster), with the command lines used.
//
//   bench-scanpass [--size MIB] [--runs N] [--image PATH] [--no-photorec]
//
// Without --image the image is made (once; it is kept for later runs) under build/bench/: a plain image of real
// files found on this machine (pictures, documents, archives, sounds, web pages below /usr/share and /usr/lib), each
// at a 4 KiB boundary, with pseudo-random filler between groups of files, repeated until the size is reached
// (default 1024 MiB). The deep scan uses every type of the plug-ins beside this program (Quillet.api: 53).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/benchimage.h"
#include "kernel/volume/kbasicvolumeio.h"
#include "kernel/fs/raw/krawfilesystem.h"
#include "kernel/fs/raw/krawscanmgr.h"
#include "kernel/fs/kscanpass.h"
#include "platform/files.h"

namespace fs = std::filesystem;
using namespace benchimage;

namespace {

struct Options {
    uint64_t sizeMiB = 1024;
    int runs = 3;
    std::string image;
    bool photorec = true;
};

int Usage()
{
    std::fprintf(stderr, "usage: bench-scanpass [--size MIB] [--runs N] [--image PATH] [--no-photorec]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--size" && i + 1 < argc)
            options.sizeMiB = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--runs" && i + 1 < argc)
            options.runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--image" && i + 1 < argc)
            options.image = argv[++i];
        else if (arg == "--no-photorec")
            options.photorec = false;
        else
            return Usage();
    }
    const fs::path work = WorkFolder();
    if (options.image.empty()) {
        if (options.sizeMiB == 0)
            return Usage();
        options.image = RealFilesImage(options.sizeMiB);
        if (options.image.empty())
            return 1;
    }
    uint64_t imageBytes = 0;
    KBasicVolumeIO volume;
    if (!OpenImageVolume(options.image, volume, imageBytes))
        return 1;

    std::printf("image: %s (%.1f MiB)\n", options.image.c_str(), imageBytes / 1048576.0);
    const double catSeconds = TimeCat(options.image, options.runs);

    double passSeconds = 1e30;
    for (int i = 0; i < options.runs; ++i) {
        KScanPass pass;
        const auto start = Clock::now();
        if (pass.Run(&volume, {}) != 0 || pass.GetReadErrorSectors() != 0) {
            std::fprintf(stderr, "the scan pass failed\n");
            return 1;
        }
        passSeconds = std::min(passSeconds, Seconds(start));
    }

    KRawScanMgr registry;
    double deepSeconds = 1e30;
    uint64_t hits = 0;
    std::map<uint32_t, uint32_t> perType;   // type id -> hits
    for (int i = 0; i < options.runs; ++i) {
        KRawFileSystem reader;
        IFileSystem* readers[] = {&reader};
        KScanPass pass;
        const auto start = Clock::now();
        pass.Run(&volume, readers);
        deepSeconds = std::min(deepSeconds, Seconds(start));
        hits = pass.GetCounters().u32RawFilesFound;
        perType.clear();
        KRawFileNode& table = reader.GetNodeTable();
        for (int32_t n = 0; n < table.GetCount(); ++n) {
            const tagRawFileNode* r = table.GetNode(static_cast<uint32_t>(n));
            if (r->u32Id >= KRawFileSystem::kFirstFileId)
                ++perType[r->u32ParentId];
        }
    }
    std::printf("deep scan: %d file types of the plug-ins in %s, %llu hits\n", registry.GetTypeCount(),
                plat::ProgramFolder().c_str(), static_cast<unsigned long long>(hits));
    for (int32_t t = 0; t < registry.GetTypeCount(); ++t) {
        tagRawFileType type;
        if (registry.GetTypeInfo(t, &type) && perType.count(type.u32Id) != 0)
            std::printf("  %-6s %-32s %u\n", type.strExtension.c_str(), type.strName.c_str(), perType[type.u32Id]);
    }

    std::printf("\nbest of %d runs, image in the page cache:\n", options.runs);
    PrintRatio("scan pass, no readers, against cat", passSeconds, catSeconds);
    PrintRatio("deep scan, all types, against cat", deepSeconds, catSeconds);
    if (options.photorec) {
        const fs::path out = work / "photorec-out";
        for (const auto& entry : fs::directory_iterator(work))
            if (entry.path().filename().string().rfind("photorec-out", 0) == 0)
                fs::remove_all(entry.path());
        const std::string photorec = "cd " + Quote(work.string()) + " && photorec /log /d " + Quote(out.string()) +
                                     " /cmd " + Quote(options.image) +
                                     " partition_none,options,mode_ext2,fileopt,everything,enable,wholespace,search"
                                     " > /dev/null 2>&1 < /dev/null";
        if (std::system("command -v photorec > /dev/null") != 0) {
            std::printf("photorec: not installed (Debian package testdisk)\n");
        } else {
            const double photorecSeconds = TimeCommand(photorec, 1);
            uint64_t files = 0;
            uint64_t bytes = 0;
            for (const auto& entry : fs::directory_iterator(work)) {
                if (entry.path().filename().string().rfind("photorec-out", 0) != 0)
                    continue;
                for (const auto& f : fs::recursive_directory_iterator(entry.path()))
                    if (f.is_regular_file())
                        ++files, bytes += f.file_size();
                fs::remove_all(entry.path());
            }
            PrintRatio("deep scan, all types, against PhotoRec", deepSeconds, photorecSeconds);
            std::printf("%-44s time ratio %.3f (goal 0.25 or less: %s)\n", "deep scan, all types, against PhotoRec",
                        deepSeconds / photorecSeconds, deepSeconds <= 0.25 * photorecSeconds ? "met" : "NOT met");
            std::printf("photorec: %s\n  (one run; it found %llu files and wrote them, %.1f MiB, which its time "
                        "includes)\n",
                        photorec.c_str(), static_cast<unsigned long long>(files), bytes / 1048576.0);
        }
    }
    std::printf("\nscan pass against cat: goal 0.5 or more (%s)\n",
                catSeconds / passSeconds >= 0.5 ? "met" : "NOT met");
    if (deepSeconds > 0)
        std::printf("deep scan against cat: goal 0.5 or more (%s)\n",
                    catSeconds / deepSeconds >= 0.5 ? "met" : "NOT met");
    return 0;
}
