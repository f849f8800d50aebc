// The FAT reader's share of the full scan. Over an image held in the page cache: the scan pass without readers and
// with the FAT reader, each as a throughput ratio to `cat IMAGE > /dev/null`; then ScanFS alone, in nanoseconds per
// sector, over buffers of sectors of one kind (zeros, random bytes, text, directory sectors) held in memory.
//
//   bench-fatscan [--image PATH] [--runs N]
//
// The image defaults to the one bench-scanpass makes (build/bench/scanpass-1024m.img: real files of this machine);
// run bench-scanpass once first, or pass any image.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "kernel/ideviceio.h"
#include "kernel/kbasicvolumeio.h"
#include "kernel/kfatfilesystem.h"
#include "kernel/kscanpass.h"
#include "kernel/volumeinfo.h"
#include "platform/devicetable.h"
#include "platform/files.h"
#include "tests/support/rawfakes.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Makes one shell word of the text. A single quote inside closes the quoting, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Keeps the shortest time, since other load on the machine can only lengthen a run. At least one
// run is needed, or the starting 1e30 comes back; main sees to that. Results that the work stores
// outside itself are those of the last run.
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

// A volume of zeros with a geometry: ScanFS reads one only for a boot sector that it accepts.
class ZeroVolume : public testsupport::KBytesVolume {
public:
    explicit ZeroVolume(uint64_t sectors) : KBytesVolume(nullptr, 0, 512, UINT64_MAX), m_Sectors(sectors) {}
    uint32_t GetGeometry(tagDeviceGeometry& geometry) override
    {
        geometry.u32BytesPerSector = 512;
        // Both totals are equal because the sector size is 512 bytes.
        geometry.u64TotalSectors = m_Sectors;
        geometry.u64TotalSectors512 = m_Sectors;
        return 0;
    }

private:
    uint64_t m_Sectors;
};

// 512 sectors of one kind.
std::vector<uint8_t> Chunk(const std::string& kind)
{
    // Starts as zeros, which is already the answer for "zeros" and for a kind not named below.
    std::vector<uint8_t> chunk(512 * 512, 0);
    // The start value must not be zero, since shifts and xors of zero give zero for good. Being
    // fixed, it yields the same bytes in each run.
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
        // The - 1 leaves out the terminating zero. The text is 73 bytes long, which does not
        // divide 512, so sectors begin at different letters: the second starts one character in.
        for (size_t i = 0; i < chunk.size(); ++i)
            chunk[i] = static_cast<uint8_t>(kText[i % (sizeof kText - 1)]);
    } else if (kind == "directory") {
        // Sixteen file entries per sector, with names, dates and clusters that pass every test.
        for (size_t e = 0; e < chunk.size() / 32; ++e) {
            uint8_t* entry = chunk.data() + e * 32;
            // Eight bytes of name and three of extension, padded with blanks and without a
            // terminator. The next line puts a digit after FILE, giving FILE0 to FILE9 in turn.
            std::memcpy(entry, "FILE    TXT", 11);
            entry[4] = static_cast<uint8_t>('0' + e % 10);
            // The archive attribute, which marks an ordinary file.
            entry[11] = 0x20;
            // Stored low byte first: 0x6000 has the hour in its top five bits, 0x6000 >> 11 = 12.
            entry[22] = 0x00, entry[23] = 0x60;            // 12:00
            // 0x3C21 holds the years since 1980 in its top seven bits, 30, then month 1 and day 1.
            entry[24] = 0x21, entry[25] = 0x3C;            // 2010-01-01
            // Gives start clusters 3 to 202, which fit in the low byte; the bytes left at zero
            // complete the number. FAT data clusters begin at 2.
            entry[26] = static_cast<uint8_t>(3 + e % 200);
            entry[28] = 0x00, entry[29] = 0x10;            // 4096 bytes
        }
    }
    return chunk;
}

int Usage()
{
    std::fprintf(stderr, "usage: bench-fatscan [--image PATH] [--runs N]\n");
    return 2;
}

}  // namespace

// Returns 2 for bad arguments, 1 when the image cannot be used and 0 once the figures are printed;
// no figure makes it fail.
int main(int argc, char** argv)
{
    std::string image;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option without a value after it falls through to the usage message. A run count that
        // is not a number reads as 0 and is raised to 1.
        if (arg == "--image" && i + 1 < argc)
            image = argv[++i];
        else if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            return Usage();
    }
    if (image.empty())
        image = (fs::path(plat::ProgramFolder()).parent_path() / "bench" / "scanpass-1024m.img").string();
    std::error_code ec;
    const uint64_t imageBytes = fs::file_size(image, ec);
    // At least one whole sector is required, which also keeps the division by the sector count
    // below away from zero.
    if (ec || imageBytes < 512) {
        std::fprintf(stderr, "cannot use the image %s (run bench-scanpass once to make the default one)\n",
                     image.c_str());
        return 1;
    }

    // Must come before Open: the image stands in as hard disk 0, the device that the volume's
    // single extent refers to.
    plat::InjectDeviceTable({{plat::kDeviceHardDisk, 0, image, 0}});
    tagVolumeInfo info;
    info.u32Kind = kVolumeBasic;
    // A tail shorter than a sector is left out: 1300 bytes give 2 sectors.
    info.u64VolumeSectors = imageBytes / 512;
    info.Extents = {{0, kDeviceTypeHardDisk, 0, 0, 0, info.u64VolumeSectors}};
    KBasicVolumeIO volume;
    if (!volume.Open(info, 0)) {
        std::fprintf(stderr, "cannot open %s as a volume\n", image.c_str());
        return 1;
    }
    const std::string cat = "cat " + Quote(image) + " > /dev/null";
    std::printf("image: %s (%.1f MiB)\ncat:   %s\n", image.c_str(), imageBytes / 1048576.0, cat.c_str());
    std::fflush(stdout);
    auto runCat = [&] {
        if (std::system(cat.c_str()) != 0)
            std::fprintf(stderr, "cat failed\n");
    };
    runCat();   // into the page cache
    const double catSeconds = BestOf(runs, runCat);
    // The pass with an empty reader list is the baseline that is subtracted below to find the
    // reader's share.
    const double bareSeconds = BestOf(runs, [&] { KScanPass().Run(&volume, {}); });
    uint32_t candidates = 0;
    tagScanCounters counters;
    // Reader and pass are new in each run, so nothing found earlier is carried into the next. The
    // counts are copied out before both objects go, and setting them up is part of the measured
    // time.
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
    // The difference of two separately taken best times, so noise can move it either way. For 1
    // GiB, or 2,097,152 sectors, a difference of 0.1 s is about 47.7 ns per sector.
    std::printf("  the FAT reader's own share   %8.3f s   %.2f ns per sector\n", fatSeconds - bareSeconds,
                (fatSeconds - bareSeconds) * 1e9 / static_cast<double>(imageBytes / 512));
    std::printf("  found: %u boot sectors, %u directory starts, %u other directory sectors, %u candidates\n",
                counters.u32FatBootSectors, counters.u32FatDirectoryStarts, counters.u32FatDirectorySectors,
                candidates);

    std::printf("\nScanFS alone over 2 GiB of sectors of one kind, in memory:\n");
    constexpr uint64_t kChunks = 8192;   // of 512 sectors: 2 GiB
    // Sized to the sectors scanned below, so the sector numbers passed to ScanFS lie within the
    // geometry it reports.
    ZeroVolume memory(kChunks * 512);
    for (const char* kind : {"zeros", "random", "text", "directory"}) {
        // One 256 KiB buffer is built outside the timing and scanned 8192 times, so neither disk
        // reads nor filling the buffer count.
        const std::vector<uint8_t> chunk = Chunk(kind);
        const double seconds = BestOf(runs, [&] {
            KFatFileSystem reader;
            reader.SetVolume(&memory);
            // The scan calls are framed by Begin_ScanFS and End_ScanFS, with the volume set
            // beforehand; all of them are timed. Sector numbers rise by 512 per call, as if the
            // repeated buffer were one long disk.
            reader.Begin_ScanFS();
            tagScanCounters c;
            for (uint64_t i = 0; i < kChunks; ++i)
                reader.ScanFS(&c, i * 512, chunk.data(), 512);
            reader.End_ScanFS();
        });
        // The 8192 chunks hold 4,194,304 sectors: 0.5 s would print as about 119.21 ns per sector
        // and 4.00 GiB/s.
        std::printf("  %-10s %6.2f ns per sector, %6.2f GiB/s\n", kind, seconds * 1e9 / (kChunks * 512),
                    kChunks * 512 * 512 / seconds / (1u << 30));
    }
    return 0;
}
