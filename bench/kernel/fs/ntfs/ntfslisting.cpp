// Listing a big NTFS volume: the time of `vardamo-harness ls --image IMG` against `fls -r -p IMG` on the same
// image (best of several runs each, after a warm-up, both from the page cache), printed as a ratio (the goal is
// 0.5 or less: twice as fast as fls), and the harness's peak memory per listed entry. Exits 1 when the ratio is
// above 0.5.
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

struct Timing {
    double seconds = 0;
    long maxRssKiB = 0;
    size_t lines = 0;
};

// Runs the command through /bin/sh with standard output counted and dropped; the child's time and peak memory.
Timing Measure(const std::string& command)
{
    int pipes[2];
    if (::pipe(pipes) != 0)
        std::exit(2);
    auto start = std::chrono::steady_clock::now();
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipes[1], 1);
        ::close(pipes[0]);
        ::close(pipes[1]);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        ::execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipes[1]);
    Timing t;
    char buffer[1 << 16];
    for (ssize_t n; (n = ::read(pipes[0], buffer, sizeof buffer)) > 0;)
        t.lines += static_cast<size_t>(std::count(buffer, buffer + n, '\n'));
    ::close(pipes[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(child, &status, 0, &usage);
    t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    t.maxRssKiB = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(2);
    }
    return t;
}

Timing Best(const std::string& command, int runs)
{
    Measure(command);  // warm-up: the image in the page cache
    Timing best;
    best.seconds = 1e30;
    for (int i = 0; i < runs; ++i) {
        Timing t = Measure(command);
        if (t.seconds < best.seconds)
            best = t;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    fs::path image = argc > 1 ? fs::path(argv[1]) : ProgramFolder().parent_path() / "bench-data" / "ntfs-200k.img";
    int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    if (!fs::exists(image) && (argc > 1 || !MakeImage(image))) {
        std::fprintf(stderr, "no image at %s (making one needs root, /dev/fuse, mkntfs and ntfs-3g)\n",
                     image.c_str());
        return 2;
    }
    fs::path harness = ProgramFolder() / "vardamo-harness";
    Timing ours = Best("'" + harness.string() + "' ls --image '" + image.string() + "'", runs);
    Timing fls = Best("fls -r -p '" + image.string() + "'", runs);
    double ratio = ours.seconds / fls.seconds;
    std::printf("image                %s\n", image.c_str());
    std::printf("vardamo-harness ls   %.3f s, %zu entries, peak memory %ld KiB\n", ours.seconds, ours.lines,
                ours.maxRssKiB);
    std::printf("fls -r -p            %.3f s, %zu entries, peak memory %ld KiB\n", fls.seconds, fls.lines,
                fls.maxRssKiB);
    std::printf("time ratio           %.3f (goal: 0.5 or less)\n", ratio);
    std::printf("memory per entry     %.0f bytes (peak of the whole harness process / entries listed)\n",
                ours.lines != 0 ? static_cast<double>(ours.maxRssKiB) * 1024 / static_cast<double>(ours.lines) : 0);
    return ratio <= 0.5 ? 0 : 1;
}
