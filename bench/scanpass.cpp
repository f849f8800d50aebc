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
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "kernel/ideviceio.h"
#include "kernel/kbasicvolumeio.h"
#include "kernel/krawfilesystem.h"
#include "kernel/krawscanmgr.h"
#include "kernel/kscanpass.h"
#include "kernel/volumeinfo.h"
#include "platform/devicetable.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    uint64_t sizeMiB = 1024;
    int runs = 3;
    std::string image;
    bool photorec = true;
};

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Real files of this machine, sorted by path: at most perType of each extension, 1 KiB to 32 MiB each.
std::vector<fs::path> RealFiles(size_t perType)
{
    static const std::set<std::string> kExtensions = {".jpg", ".jpeg", ".png", ".gif", ".bmp", ".ico", ".pdf",
                                                      ".zip", ".gz", ".html", ".xml", ".txt", ".wav", ".mp3",
                                                      ".svg", ".doc", ".xls", ".odt", ".docx", ".ttf", ".chm"};
    std::map<std::string, std::vector<fs::path>> byType;
    for (const char* root : {"/usr/share", "/usr/lib"}) {
        std::error_code ec;
        fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_symlink(ec) || !it->is_regular_file(ec))
                continue;
            std::string ext = it->path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
            if (kExtensions.count(ext) == 0)
                continue;
            const uintmax_t size = it->file_size(ec);
            if (ec || size < 1024 || size > (32u << 20))
                continue;
            byType[ext].push_back(it->path());
        }
    }
    std::vector<fs::path> files;
    for (auto& [ext, paths] : byType) {
        std::sort(paths.begin(), paths.end());
        const size_t step = std::max<size_t>(1, paths.size() / perType);   // spread over the whole list
        for (size_t i = 0; i < paths.size() && i / step < perType; i += step)
            files.push_back(paths[i]);
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool MakeImage(const std::string& path, uint64_t bytes)
{
    const std::vector<fs::path> files = RealFiles(400);
    if (files.empty()) {
        std::fprintf(stderr, "no real files found below /usr/share and /usr/lib\n");
        return false;
    }
    std::printf("making %s: %zu real files, repeated, to %llu MiB\n", path.c_str(), files.size(),
                static_cast<unsigned long long>(bytes >> 20));
    std::fflush(stdout);
    const std::string partial = path + ".part";
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    std::vector<char> content;
    std::vector<char> filler(64 * 1024);
    uint32_t x = 2463534242u;
    uint64_t written = 0;
    auto put = [&](const char* p, uint64_t n) {
        n = std::min(n, bytes - written);
        out.write(p, static_cast<std::streamsize>(n));
        written += n;
    };
    for (size_t i = 0; written < bytes; ++i) {
        const fs::path& file = files[i % files.size()];
        std::ifstream in(file, std::ios::binary);
        content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        put(content.data(), content.size());
        const uint64_t pad = (4096 - written % 4096) % 4096;
        static const std::vector<char> zeros(4096, 0);
        put(zeros.data(), pad);
        if (i % 16 == 15) {
            for (char& c : filler) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                c = static_cast<char>(x);
            }
            put(filler.data(), filler.size());
        }
    }
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", partial.c_str());
        return false;
    }
    fs::rename(partial, path);
    return true;
}

// Best of runs of a shell command.
double TimeCommand(const std::string& command, int runs)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "command failed: %s\n", command.c_str());
        best = std::min(best, Seconds(start));
    }
    return best;
}

void PrintRatio(const char* what, double ours, double theirs)
{
    std::printf("%-44s %8.3f s vs %8.3f s   throughput ratio %.3f\n", what, ours, theirs, theirs / ours);
}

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
    const fs::path work = fs::path(plat::ProgramFolder()).parent_path() / "bench";
    fs::create_directories(work);
    if (options.image.empty()) {
        if (options.sizeMiB == 0)
            return Usage();
        options.image = (work / ("scanpass-" + std::to_string(options.sizeMiB) + "m.img")).string();
        std::error_code ec;
        if (fs::file_size(options.image, ec) != (options.sizeMiB << 20) &&
            !MakeImage(options.image, options.sizeMiB << 20))
            return 1;
    }
    std::error_code ec;
    const uint64_t imageBytes = fs::file_size(options.image, ec);
    if (ec || imageBytes < 512) {
        std::fprintf(stderr, "cannot use the image %s\n", options.image.c_str());
        return 1;
    }

    // The image as a volume, read through the device layer as the program reads a disk.
    plat::InjectDeviceTable({{plat::kDeviceHardDisk, 0, options.image, 0}});
    tagVolumeInfo info;
    info.u32Kind = kVolumeBasic;
    info.u64VolumeSectors = imageBytes / 512;
    info.Extents = {{0, kDeviceTypeHardDisk, 0, 0, 0, info.u64VolumeSectors}};
    KBasicVolumeIO volume;
    if (!volume.Open(info, 0)) {
        std::fprintf(stderr, "cannot open %s as a volume\n", options.image.c_str());
        return 1;
    }

    const std::string cat = "cat " + Quote(options.image) + " > /dev/null";
    std::printf("image: %s (%.1f MiB)\n", options.image.c_str(), imageBytes / 1048576.0);
    std::printf("cat:   %s\n", cat.c_str());
    std::fflush(stdout);
    TimeCommand(cat, 1);   // into the page cache
    const double catSeconds = TimeCommand(cat, options.runs);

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
            std::printf("%-44s time ratio %.3f (goal 1.0 or less: %s)\n", "deep scan, all types, against PhotoRec",
                        deepSeconds / photorecSeconds, deepSeconds <= photorecSeconds ? "met" : "NOT met");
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
