// What the listing benchmarks share: the harness's `ls` and `fls -r -p` timed in alternating runs (medians, page
// cache warm), and the kernel phase of a listing without printing, run in a fresh process of the benchmark itself:
// reading and parsing the volume (LoadFileSystem), then building the tree (BuildFileTree), each timed, with the
// resident memory after each and the process's peak.
//
// A benchmark calls KernelPhaseMain first thing in main; it answers the hidden argument "--kernel-phase IMAGE".
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/benchimage.h"
#include "kernel/base/namehelpers.h"
#include "kernel/fs/ifilesystem.h"
#include "kernel/fs/kfilesystemmgr.h"
#include "kernel/fs/knodetree.h"

namespace listingbench {

namespace fs = std::filesystem;

using benchimage::Quote;

inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 != 0 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Run {
    double seconds = 0;
    long maxRssKiB = 0;
    size_t lines = 0;
    bool ok = false;
    std::string out;   // standard output, when kept
};

// Line breaks in the text. The reader of a listing counts its lines as fast as they come: memchr, which takes whole
// words at a time, keeps the count well below the time of the pipe itself (a byte loop costs about as much as the
// pipe on a 20 MB listing, and would be measured as the listing's own time).
inline size_t CountLines(const char* text, size_t size)
{
    size_t lines = 0;
    const char* end = text + size;
    for (const char* p = text; (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p))));
         ++p)
        ++lines;
    return lines;
}

// Runs the command through /bin/sh with its standard output read through a pipe (lines counted; kept when asked),
// standard error dropped: the wall-clock time and the child's peak memory.
inline Run Measure(const std::string& command, bool keep = false)
{
    Run r;
    int pipes[2];
    if (::pipe(pipes) != 0)
        return r;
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
    static char buffer[1 << 16];
    for (ssize_t n; (n = ::read(pipes[0], buffer, sizeof buffer)) > 0;) {
        r.lines += CountLines(buffer, static_cast<size_t>(n));
        if (keep)
            r.out.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipes[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(child, &status, 0, &usage);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.maxRssKiB = usage.ru_maxrss;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

struct Comparison {
    double ours = 0, theirs = 0;   // median seconds
    long oursPeakKiB = 0, theirsPeakKiB = 0;
    size_t oursLines = 0, theirsLines = 0;
    bool ok = false;
};

// One warm-up of each, then runs alternating pairs; medians of each side.
inline Comparison Alternate(const std::string& ours, const std::string& theirs, int runs)
{
    Comparison c;
    if (!Measure(ours).ok || !Measure(theirs).ok)
        return c;
    std::vector<double> a, b;
    for (int i = 0; i < runs; ++i) {
        Run x = Measure(ours);
        Run y = Measure(theirs);
        if (!x.ok || !y.ok)
            return c;
        a.push_back(x.seconds);
        b.push_back(y.seconds);
        c.oursPeakKiB = std::max(c.oursPeakKiB, x.maxRssKiB);
        c.theirsPeakKiB = std::max(c.theirsPeakKiB, y.maxRssKiB);
        c.oursLines = x.lines;
        c.theirsLines = y.lines;
    }
    c.ours = Median(a);
    c.theirs = Median(b);
    c.ok = true;
    return c;
}

inline long ResidentKiB()
{
    FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f != nullptr) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Nodes below the root: the entries a listing prints.
inline uint64_t CountEntries(const KNodeTree& tree)
{
    uint64_t n = 0;
    std::vector<const tagTreeNode*> pending;
    if (tree.GetRoot() != nullptr)
        pending.push_back(tree.GetRoot());
    while (!pending.empty()) {
        const tagTreeNode* x = pending.back();
        pending.pop_back();
        for (const tagTreeNode* c = tree.GetFirstChild(x); c != nullptr; c = tree.GetNextSibling(c)) {
            ++n;
            if (c->HasChildren())
                pending.push_back(c);
        }
    }
    return n;
}

// A reader for the image's file system, on the volume opened as the harness opens it (not read yet); null when the
// image cannot be opened or shows no file system a reader knows.
inline IFileSystem* OpenReader(const std::string& path, KBasicVolumeIO& volume, KFileSystemMgr& readers)
{
    uint64_t imageBytes = 0;
    if (!benchimage::OpenImageVolume(path, volume, imageBytes))
        return nullptr;
    std::vector<uint8_t> sector(512);
    if (volume.ReadSectors(0, sector.data(), 1) != 0)
        return nullptr;
    IFileSystem* reader = readers.CreateFileSystem(static_cast<int32_t>(
        KFileSystemMgr::KindOfFsCode(GetBootSectorFsType(sector.data(), sector.size()))));
    if (reader != nullptr)
        reader->SetVolume(&volume);
    return reader;
}

// The child's side: opens the image as the harness does, reads it and builds its tree; prints one line
// "load_ms build_ms entries rss_start_kib rss_loaded_kib rss_built_kib peak_kib". 0, or 2 on failure.
inline int KernelPhaseChild(const std::string& path)
{
    using Clock = std::chrono::steady_clock;
    const long rssStart = ResidentKiB();
    KBasicVolumeIO volume;
    KFileSystemMgr readers;
    IFileSystem* reader = OpenReader(path, volume, readers);
    if (reader == nullptr)
        return 2;
    auto start = Clock::now();
    if (reader->LoadFileSystem(-1) != 0)
        return 2;
    auto loaded = Clock::now();
    const long rssLoaded = ResidentKiB();
    KNodeTree tree;
    if (reader->BuildFileTree(&tree) != 0)
        return 2;
    tree.RemoveEmptyFolders(nullptr);
    auto built = Clock::now();
    const long rssBuilt = ResidentKiB();
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("%.3f %.3f %llu %ld %ld %ld %ld\n",
                std::chrono::duration<double, std::milli>(loaded - start).count(),
                std::chrono::duration<double, std::milli>(built - loaded).count(),
                static_cast<unsigned long long>(CountEntries(tree)), rssStart, rssLoaded, rssBuilt,
                usage.ru_maxrss);
    return 0;
}

// Call first in main: handles "--kernel-phase IMAGE" (the child's side); -1 otherwise.
inline int KernelPhaseMain(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--kernel-phase") == 0)
        return KernelPhaseChild(argv[2]);
    return -1;
}

struct KernelPhase {
    double loadMs = 0, buildMs = 0;   // medians
    unsigned long long entries = 0;
    long rssStartKiB = 0, rssLoadedKiB = 0, rssBuiltKiB = 0, peakKiB = 0;
    bool ok = false;
};

// Runs the kernel phase in fresh processes of this program, runs times; medians of the times, the last run's
// memory figures.
inline KernelPhase MeasureKernelPhase(const std::string& image, int runs)
{
    KernelPhase k;
    const std::string self = fs::canonical("/proc/self/exe").string();
    std::vector<double> load, build;
    for (int i = 0; i < runs; ++i) {
        Run r = Measure(Quote(self) + " --kernel-phase " + Quote(image), true);
        if (!r.ok || std::sscanf(r.out.c_str(), "%lf %lf %llu %ld %ld %ld %ld", &k.loadMs, &k.buildMs, &k.entries,
                                 &k.rssStartKiB, &k.rssLoadedKiB, &k.rssBuiltKiB, &k.peakKiB) != 7)
            return k;
        load.push_back(k.loadMs);
        build.push_back(k.buildMs);
    }
    k.loadMs = Median(load);
    k.buildMs = Median(build);
    k.ok = !load.empty();
    return k;
}

inline double PerEntry(long kib, unsigned long long entries)
{
    return entries != 0 ? static_cast<double>(kib) * 1024 / static_cast<double>(entries) : 0;
}

// harnessSeconds: the median of the whole `ls`; what it takes beyond the kernel phase (printing, start and exit) is
// shown too.
inline void PrintKernelPhase(const KernelPhase& k, double harnessSeconds)
{
    std::printf("kernel: read and parse %.1f ms, tree build %.1f ms (medians), %llu entries\n", k.loadMs,
                k.buildMs, k.entries);
    std::printf("kernel: resident %ld KiB at start, %ld KiB after reading, %ld KiB after the tree, peak %ld KiB\n",
                k.rssStartKiB, k.rssLoadedKiB, k.rssBuiltKiB, k.peakKiB);
    std::printf("kernel: peak memory per entry %.0f bytes (%.0f above the start)\n", PerEntry(k.peakKiB, k.entries),
                PerEntry(k.peakKiB - k.rssStartKiB, k.entries));
    std::printf("harness beyond the kernel phase: %.1f ms (ls minus read, parse and tree build: printing, start and "
                "exit)\n",
                harnessSeconds * 1000 - k.loadMs - k.buildMs);
}

}  // namespace listingbench
