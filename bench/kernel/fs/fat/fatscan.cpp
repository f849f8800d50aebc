// The FAT reader's share of the full scan. Over an image held in the page cache: the scan pass without readers and
// with the FAT reader, each as a throughput ratio to `cat IMAGE > /dev/null`; then ScanFS alone, in nanoseconds per
// sector, over buffers of sectors of one kind (zeros, random bytes, text, directory sectors) held in memory.
// bench-fullscan measures the whole pass with the FAT and the NTFS reader.
//
//   bench-fatscan [--size MIB] [--runs N] [--image PATH]
//
// The image defaults to the image of real files of bench-scanpass (build/bench/scanpass-<size>m.img, 1024 MiB by
// default, made when it is missing).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/benchimage.h"
#include "kernel/volume/kbasicvolumeio.h"
#include "kernel/fs/fat/kfatfilesystem.h"
#include "kernel/fs/kscanpass.h"
#include "tests/support/fakevolumeio.h"

using namespace benchimage;

namespace {

double BestOf(int runs, const auto& work)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, Seconds(start));
    }
    return best;
}


// 512 sectors of one kind.
std::vector<uint8_t> Chunk(const std::string& kind)
{
    std::vector<uint8_t> chunk(512 * 512, 0);
    uint32_t x = 2463534242u;
    auto next = [&] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    if (kind == "random") {
        for (uint8_t& b : chunk)
            b = static_cast<uint8_t>(next());
    } else if (kind == "text") {
        static const char kText[] = "The quick brown fox jumps over the lazy dog 0123456789, again and again.\n";
        for (size_t i = 0; i < chunk.size(); ++i)
            chunk[i] = static_cast<uint8_t>(kText[i % (sizeof kText - 1)]);
    } else if (kind == "directory") {
        // Sixteen file entries per sector, with names, dates and clusters that pass every test.
        for (size_t e = 0; e < chunk.size() / 32; ++e) {
            uint8_t* entry = chunk.data() + e * 32;
            std::memcpy(entry, "FILE    TXT", 11);
            entry[4] = static_cast<uint8_t>('0' + e % 10);
            entry[11] = 0x20;
            entry[22] = 0x00, entry[23] = 0x60;            // 12:00
            entry[24] = 0x21, entry[25] = 0x3C;            // 2010-01-01
            entry[26] = static_cast<uint8_t>(3 + e % 200);
            entry[28] = 0x00, entry[29] = 0x10;            // 4096 bytes
        }
    }
    return chunk;
}

int Usage()
{
    std::fprintf(stderr, "usage: bench-fatscan [--size MIB] [--runs N] [--image PATH]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string image;
    uint64_t sizeMiB = 1024;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--image" && i + 1 < argc)
            image = argv[++i];
        else if (arg == "--size" && i + 1 < argc)
            sizeMiB = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            return Usage();
    }
    if (image.empty() && (sizeMiB == 0 || (image = RealFilesImage(sizeMiB)).empty()))
        return Usage();
    KBasicVolumeIO volume;
    uint64_t imageBytes = 0;
    if (!OpenImageVolume(image, volume, imageBytes))
        return 1;
    std::printf("image: %s (%.1f MiB)\n", image.c_str(), imageBytes / 1048576.0);
    const double catSeconds = TimeCat(image, runs);
    const double bareSeconds = BestOf(runs, [&] { KScanPass().Run(&volume, {}); });
    uint32_t candidates = 0;
    tagScanCounters counters;
    const double fatSeconds = BestOf(runs, [&] {
        KFatFileSystem reader;
        IFileSystem* readers[] = {&reader};
        KScanPass pass;
        pass.Run(&volume, readers);
        reader.GetFsInfoCount(&candidates);
        counters = pass.GetCounters();
    });
    std::printf("\nbest of %d runs, image in the page cache (throughput ratio to cat; above 1 is faster):\n", runs);
    std::printf("  cat                          %8.3f s\n", catSeconds);
    std::printf("  scan pass, no readers        %8.3f s   %.3f\n", bareSeconds, catSeconds / bareSeconds);
    std::printf("  scan pass, FAT reader        %8.3f s   %.3f\n", fatSeconds, catSeconds / fatSeconds);
    std::printf("  the FAT reader's own share   %8.3f s   %.2f ns per sector\n", fatSeconds - bareSeconds,
                (fatSeconds - bareSeconds) * 1e9 / static_cast<double>(imageBytes / 512));
    std::printf("  found: %u boot sectors, %u directory starts, %u other directory sectors, %u candidates\n",
                counters.u32FatBootSectors, counters.u32FatDirectoryStarts, counters.u32FatDirectorySectors,
                candidates);

    std::printf("\nScanFS alone over 2 GiB of sectors of one kind, in memory:\n");
    constexpr uint64_t kChunks = 8192;   // of 512 sectors: 2 GiB
    // A volume of zeros with a geometry: ScanFS reads one only for a boot sector that it accepts.
    testsupport::FakeVolumeIO memory({});
    memory.SetTotalSectors(kChunks * 512);
    memory.KeepReadLog(false);
    for (const char* kind : {"zeros", "random", "text", "directory"}) {
        const std::vector<uint8_t> chunk = Chunk(kind);
        const double seconds = BestOf(runs, [&] {
            KFatFileSystem reader;
            reader.SetVolume(&memory);
            reader.Begin_ScanFS();
            tagScanCounters c;
            for (uint64_t i = 0; i < kChunks; ++i)
                reader.ScanFS(&c, i * 512, chunk.data(), 512);
            reader.End_ScanFS();
        });
        std::printf("  %-10s %6.2f ns per sector, %6.2f GiB/s\n", kind, seconds * 1e9 / (kChunks * 512),
                    kChunks * 512 * 512 / seconds / (1u << 30));
    }
    return 0;
}
