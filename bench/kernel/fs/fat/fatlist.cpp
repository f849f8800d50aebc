// Listing a FAT32 volume of about 100,000 files: the time of `vardamo-harness ls --image` against The Sleuth Kit's
// `fls -r -p` on the same image, medians of alternating runs, and their ratio (the goal is 0.05 or less), with the
// harness's peak memory per entry; then the kernel phase alone, without printing (reading and parsing, the tree
// build, memory per entry). Exits 1 when the ratio is above the goal, 2 when the image cannot be made or a listing
// fails.
//   bench-fatlist [runs] [--image PATH]   (default 5 runs)
// The image is made on the first run with mkfs.fat and mtools (100 folders of 1,000 files with long names, plus a
// deleted folder and deleted files) and kept in the build tree as bench-data/fat32-100k.img.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/kernel/fs/listingphase.h"

namespace fs = std::filesystem;

namespace {

using listingbench::Quote;

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 1000;

int Run(const std::string& command)
{
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The source tree: folder k holds files whose names begin with their own six-digit number, so that every short
// name is the first of its kind and mtools need not search for a free one.
bool MakeSources(const fs::path& root)
{
    std::error_code ec;
    fs::remove_all(root, ec);
    for (int k = 0; k < kFolders; ++k) {
        char folder[64];
        std::snprintf(folder, sizeof folder, "Folder %03d", k);
        fs::create_directories(root / folder, ec);
        if (ec)
            return false;
        for (int i = 0; i < kFilesPerFolder; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "%06d holiday photo.jpg", k * kFilesPerFolder + i);
            std::ofstream out(root / folder / name, std::ios::binary);
            out << "photo " << k << " " << i << "\n";
            if (!out)
                return false;
        }
    }
    return true;
}

bool MakeImage(const fs::path& image)
{
    if (fs::exists(image))
        return true;
    fs::create_directories(image.parent_path());
    const fs::path sources = image.parent_path() / "fat32-100k-sources";
    const std::string tmp = image.string() + ".tmp";
    std::fprintf(stderr, "making %s ...\n", image.c_str());
    if (!MakeSources(sources))
        return false;
    std::string mtools = "MTOOLS_SKIP_CHECK=1 ";
    std::string img = Quote(tmp);
    bool ok = Run("rm -f " + img + " && truncate -s 128M " + img) == 0 &&
              Run("PATH=$PATH:/usr/sbin:/sbin mkfs.fat -F 32 -s 1 -n BENCH -i 0BE4C100 " + img + " >/dev/null") == 0 &&
              Run("cd " + Quote(sources.string()) + " && " + mtools + "mcopy -s -i " + img + " * ::/") == 0 &&
              // Deleted entries: a folder deleted whole, and a few files of another.
              Run(mtools + "mdeltree -i " + img + " '::/Folder 099'") == 0 &&
              Run(mtools + "mdel -i " + img + " '::/Folder 098/0980*'") == 0;
    std::error_code ec;
    fs::remove_all(sources, ec);
    if (!ok)
        return false;
    fs::rename(tmp, image, ec);
    return !ec;
}

fs::path ProgramFolder()
{
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() : self.parent_path();
}

}  // namespace

int main(int argc, char** argv)
{
    if (int code = listingbench::KernelPhaseMain(argc, argv); code >= 0)
        return code;
    using namespace listingbench;
    int runs = 5;
    const fs::path bin = ProgramFolder();
    fs::path image = bin.parent_path() / "bench-data" / "fat32-100k.img";
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--image" && i + 1 < argc)
            image = argv[++i];
        else
            runs = std::max(1, std::atoi(argv[i]));
    }
    const std::string harness = (bin / "vardamo-harness").string();
    if (!MakeImage(image)) {
        std::fprintf(stderr, "cannot make %s (mkfs.fat and mtools are needed)\n", image.c_str());
        return 2;
    }
    const std::string img = Quote(image.string());
    // Both listings write into a pipe that the benchmark reads, so each pays for writing its output.
    Comparison c = Alternate(Quote(harness) + " ls --image " + img, "fls -r -p " + img, runs);
    KernelPhase k = MeasureKernelPhase(image.string(), runs);
    if (!c.ok || !k.ok) {
        std::fprintf(stderr, "a listing failed\n");
        return 2;
    }
    std::printf("image\t%s\n", image.c_str());
    std::printf("entries (vardamo-harness ls)\t%zu\n", c.oursLines);
    std::printf("entries (fls -r -p)\t%zu\n", c.theirsLines);
    std::printf("vardamo-harness ls\t%.1f ms\tpeak memory %ld KiB, %.0f bytes per entry\n", c.ours * 1000,
                c.oursPeakKiB, PerEntry(c.oursPeakKiB, c.oursLines));
    std::printf("fls -r -p\t%.1f ms\tpeak memory %ld KiB\n", c.theirs * 1000, c.theirsPeakKiB);
    double ratio = c.ours / c.theirs;
    std::printf("ratio\t%.3f\t(medians of %d alternating runs; goal 0.05 or less)\n", ratio, runs);
    PrintKernelPhase(k, c.ours);
    return ratio <= 0.05 ? 0 : 1;
}
