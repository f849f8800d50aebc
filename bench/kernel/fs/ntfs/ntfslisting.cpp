// Listing a big NTFS volume: the time of `vardamo-harness ls --image IMG` against `fls -r -p IMG` on the same
// image (medians of alternating runs, after a warm-up, both from the page cache), printed as a ratio (the goal is
// 0.03 or less), and the harness's peak memory per listed entry (goal: 100 bytes or less); then the kernel phase
// alone, without printing: reading and parsing, and the tree build, each timed, with the memory per entry. Exits 1
// when a goal is missed.
//
//   bench-ntfslisting [IMAGE] [runs]
//
// Without IMAGE the volume is build/bench-data/ntfs-200k.img (beside the program's folder), made on first use:
// mkntfs, then an ntfs-3g mount (needs root and /dev/fuse) that receives 200,000 files in 400 folders two deep
// (small resident files, one in a hundred of 5,000 bytes), of which 2,000 are then deleted. Making it takes a few
// minutes; the image is kept for the next runs.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/kernel/fs/listingphase.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTopFolders = 20;
constexpr int kSubFolders = 19;
constexpr int kFilesPerFolder = 500;   // 400 folders, 200,000 files
constexpr int kDeletedEvery = 100;

fs::path ProgramFolder()
{
    return fs::canonical("/proc/self/exe").parent_path();
}

bool Run(const std::string& command)
{
    std::printf("  %s\n", command.c_str());
    return std::system(command.c_str()) == 0;
}

bool WriteFile(const std::string& path, size_t size, int seed)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0)
        return false;
    std::string text;
    while (text.size() < size)
        text += "bench file " + std::to_string(seed) + " line " + std::to_string(text.size()) + "\n";
    text.resize(size);
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && ok;
}

bool MakeImage(const fs::path& image)
{
    std::printf("making %s (200,000 files through an ntfs-3g mount; a few minutes)\n", image.c_str());
    fs::create_directories(image.parent_path());
    fs::path partial = image;
    partial += ".part";
    fs::path mount = image.parent_path() / "ntfs-200k.mnt";
    fs::create_directories(mount);
    fs::remove(partial);
    if (!Run("truncate -s 768M '" + partial.string() + "'") ||
        !Run("mkntfs -F -f -q -L BENCH200K -s 512 -c 4096 -p 0 -H 0 -S 0 '" + partial.string() + "' >/dev/null 2>&1") ||
        !Run("ntfs-3g '" + partial.string() + "' '" + mount.string() + "'"))
        return false;
    bool ok = true;
    int n = 0;
    for (int top = 0; top < kTopFolders && ok; ++top) {
        fs::path topFolder = mount / ("top" + std::to_string(top));
        fs::create_directory(topFolder);
        for (int sub = 0; sub <= kSubFolders && ok; ++sub) {
            fs::path folder = sub == 0 ? topFolder : topFolder / ("sub" + std::to_string(sub));
            fs::create_directory(folder);
            for (int f = 0; f < kFilesPerFolder && ok; ++f, ++n) {
                std::string name = (folder / ("file" + std::to_string(f) + ".txt")).string();
                ok = WriteFile(name, n % 100 == 0 ? 5000 : 16 + n % 80, n);
                if (ok && n % kDeletedEvery == 50)
                    ok = ::unlink(name.c_str()) == 0;
            }
        }
        std::printf("  %d files\n", n);
    }
    bool unmounted = Run("fusermount -u '" + mount.string() + "'");
    if (!ok || !unmounted)
        return false;
    fs::rename(partial, image);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (int code = listingbench::KernelPhaseMain(argc, argv); code >= 0)
        return code;
    fs::path image = argc > 1 ? fs::path(argv[1]) : ProgramFolder().parent_path() / "bench-data" / "ntfs-200k.img";
    int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    if (!fs::exists(image) && (argc > 1 || !MakeImage(image))) {
        std::fprintf(stderr, "no image at %s (making one needs root, /dev/fuse, mkntfs and ntfs-3g)\n",
                     image.c_str());
        return 2;
    }
    using namespace listingbench;
    fs::path harness = ProgramFolder() / "vardamo-harness";
    Comparison c = Alternate(Quote(harness.string()) + " ls --image " + Quote(image.string()),
                             "fls -r -p " + Quote(image.string()), runs);
    KernelPhase k = MeasureKernelPhase(image.string(), runs);
    if (!c.ok || !k.ok) {
        std::fprintf(stderr, "a listing failed\n");
        return 2;
    }
    double ratio = c.ours / c.theirs;
    double perEntry = PerEntry(c.oursPeakKiB, c.oursLines);
    std::printf("image                %s\n", image.c_str());
    std::printf("vardamo-harness ls   %.3f s, %zu entries, peak memory %ld KiB\n", c.ours, c.oursLines,
                c.oursPeakKiB);
    std::printf("fls -r -p            %.3f s, %zu entries, peak memory %ld KiB\n", c.theirs, c.theirsLines,
                c.theirsPeakKiB);
    std::printf("time ratio           %.3f (medians of %d alternating runs; goal: 0.03 or less)\n", ratio, runs);
    std::printf("memory per entry     %.0f bytes (peak of the whole harness process / entries listed; goal: 100 or "
                "less)\n",
                perEntry);
    PrintKernelPhase(k, c.ours);
    return ratio <= 0.03 && perEntry <= 100 ? 0 : 1;
}
