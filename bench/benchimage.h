// What the scan benchmarks share: an image of real files of this machine (made once, kept for later runs), shell
// commands timed, and ratios printed.
#pragma once

#include <algorithm>
#include <cctype>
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

#include "kernel/device/ideviceio.h"
#include "kernel/volume/kbasicvolumeio.h"
#include "kernel/base/volumeinfo.h"
#include "platform/devicetable.h"
#include "platform/files.h"

namespace benchimage {

namespace fs = std::filesystem;

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

inline std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Real files of this machine, sorted by path: at most perType of each extension, 1 KiB to 32 MiB each.
inline std::vector<fs::path> RealFiles(size_t perType)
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

inline bool MakeImage(const std::string& path, uint64_t bytes)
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
    // put() advances written: the loop ends once the image has its size.
    for (size_t i = 0;; ++i) {
        if (written >= bytes)
            break;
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
inline double TimeCommand(const std::string& command, int runs)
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

inline void PrintRatio(const char* what, double ours, double theirs)
{
    std::printf("%-44s %8.3f s vs %8.3f s   throughput ratio %.3f\n", what, ours, theirs, theirs / ours);
}

// The folder where the benchmarks keep their images: build/bench.
inline fs::path WorkFolder()
{
    const fs::path work = fs::path(plat::ProgramFolder()).parent_path() / "bench";
    fs::create_directories(work);
    return work;
}

// The image of real files of that size (made when it is missing or has another size); "" when it cannot be made.
inline std::string RealFilesImage(uint64_t sizeMiB)
{
    const std::string image = (WorkFolder() / ("scanpass-" + std::to_string(sizeMiB) + "m.img")).string();
    std::error_code ec;
    if (fs::file_size(image, ec) != (sizeMiB << 20) && !MakeImage(image, sizeMiB << 20))
        return "";
    return image;
}

// The image as a volume, read through the device layer as the program reads a disk (hard disk 0 of the device
// table). False, with a message, when it cannot be used.
inline bool OpenImageVolume(const std::string& image, KBasicVolumeIO& volume, uint64_t& imageBytes)
{
    std::error_code ec;
    imageBytes = fs::file_size(image, ec);
    if (ec || imageBytes < 512) {
        std::fprintf(stderr, "cannot use the image %s\n", image.c_str());
        return false;
    }
    plat::InjectDeviceTable({{plat::kDeviceHardDisk, 0, image, 0}});
    tagVolumeInfo info;
    info.u32Kind = kVolumeBasic;
    info.u64VolumeSectors = imageBytes / 512;
    info.Extents = {{0, kDeviceTypeHardDisk, 0, 0, 0, info.u64VolumeSectors}};
    if (!volume.Open(info, 0)) {
        std::fprintf(stderr, "cannot open %s as a volume\n", image.c_str());
        return false;
    }
    return true;
}

// `cat IMAGE > /dev/null`, once to bring the image into the page cache, then the best of runs; the command is
// printed.
inline double TimeCat(const std::string& image, int runs)
{
    const std::string cat = "cat " + Quote(image) + " > /dev/null";
    std::printf("cat:   %s\n", cat.c_str());
    std::fflush(stdout);
    TimeCommand(cat, 1);
    return TimeCommand(cat, runs);
}

}  // namespace benchimage
