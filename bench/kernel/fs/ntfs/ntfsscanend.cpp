// The end of the NTFS full scan (End_ScanFS) with many candidates and many FILE records, and the memory that index
// entries take while the pass keys them.
//
// Candidates stand where boot sectors put them, each with its $MFT in two runs; seven records in eight lie in some
// candidate's runs, the others lie outside every candidate and half of those have an index entry, so the end
// numbers, regroups and rebuilds as well as credits. Prints the time of each shape, the ratio of 4x the records to
// 1x at the same candidate count (linear: 4), the ratio of 4,096 candidates to 16 at the same records (goal: at
// most 3; exits 1 above it), and the peak memory per index key through ScanFS over INDX blocks of 4 KiB holding
// many entries and of 512 bytes holding one.
//
//   bench-ntfsscanend [--records N] [--runs N]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/fs/ntfs/kntfsfilesystem.h"
#include "tests/support/ntfsbuilder.h"
#include "tests/support/rawfakes.h"

using namespace testsupport;

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint64_t kVolumeSectors = uint64_t{1} << 40;
constexpr uint64_t kCandidateStride = uint64_t{1} << 24;   // sectors between two candidates' first sectors

// Seconds for End_ScanFS over c candidates and n records (the best of runs).
double EndOfScan(uint64_t c, uint64_t n, int runs)
{
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        FakeVolumeIO volume({});
        volume.SetTotalSectors(kVolumeSectors);
        volume.KeepReadLog(false);
        KNtfsFileSystem fs;
        fs.SetVolume(&volume);
        fs.Begin_ScanFS();
        const uint64_t inside = n - n / 8;
        const uint64_t perCandidate = (inside + c - 1) / c;
        const uint64_t half = perCandidate;   // sectors of each of the two runs (2 sectors a record)
        for (uint64_t i = 0; i < c; ++i) {
            tagNtfsFsInfo candidate;
            candidate.u16RecordSize = tagNtfsFsInfo::kRecordSize;
            candidate.nFsCode = 7;
            candidate.u8ReaderByte = 1;
            candidate.u16SectorsPerCluster = 8;
            candidate.u16SectorsPerRecord = 2;
            candidate.u16SectorsPerIndex = 8;
            candidate.u64FirstSector = i * kCandidateStride;
            candidate.u64SectorCount = kCandidateStride;
            candidate.u64MftSector = candidate.u64FirstSector + 32;
            candidate.u64MftMirrSector = candidate.u64FirstSector + 16;
            candidate.u32Score = 1000;
            candidate.Runs.AddRun(candidate.u64MftSector, half);
            candidate.Runs.AddRun(candidate.u64MftSector + half + 4096, half);
            fs.GetCandidates().push_back(candidate);
        }
        std::vector<tagNtfsFileRecord>& keys = fs.Scan().GetScanFileKeys();
        keys.reserve(n);
        for (uint64_t r = 0; r < inside; ++r) {
            const uint64_t i = r % c;
            const uint64_t j = r / c;   // the record within its candidate's $MFT
            tagNtfsFileRecord key;
            key.u64NameHash = r * 7919;
            key.u64ParentRecord = 5;
            key.u64Size = r;
            key.u64OwnRecord = j;
            key.u64Sector = i * kCandidateStride + 32 + (2 * j < half ? 2 * j : 2 * j + 4096);
            keys.push_back(key);
        }
        // Records outside every candidate, in order after them all.
        const uint64_t outsideStart = c * kCandidateStride;
        for (uint64_t r = inside; r < n; ++r) {
            tagNtfsFileRecord key;
            key.u64NameHash = r * 7919;
            key.u64ParentRecord = 1000 + r % 97;
            key.u64Size = r;
            key.u64Sector = outsideStart + 2 * (r - inside);
            keys.push_back(key);
            if (r % 2 == 0) {
                key.u64OwnRecord = 40 + (r - inside);
                key.u32IndexCluster = 1;
                fs.Scan().GetScanIndexKeys().Add(key, outsideStart + (uint64_t{1} << 30) + (r - inside) / 20 * 8);
            }
        }
        std::sort(keys.begin(), keys.end(),
                  [](const tagNtfsFileRecord& a, const tagNtfsFileRecord& b) { return a.u64Sector < b.u64Sector; });
        const auto start = Clock::now();
        fs.End_ScanFS();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
        if (fs.GetCandidates().size() != c) {
            std::fprintf(stderr, "bench-ntfsscanend: %zu candidates left of %llu\n", fs.GetCandidates().size(),
                         static_cast<unsigned long long>(c));
            std::exit(1);
        }
    }
    return best;
}

long MaxRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// In a child process (its own peak): ScanFS over INDX blocks of blockBytes holding perBlock entries each, until
// about keys entries are keyed; prints the keys and the peak's growth in bytes per key.
void IndexKeyMemory(const char* what, uint32_t blockBytes, uint32_t perBlock, uint64_t keys)
{
    std::fflush(stdout);
    const pid_t child = fork();
    if (child != 0) {
        int status = 0;
        waitpid(child, &status, 0);
        return;
    }
    std::vector<std::vector<uint8_t>> entries;
    for (uint32_t e = 0; e < perBlock; ++e) {
        std::u16string name = u"file-" + std::u16string(1, static_cast<char16_t>('a' + e % 26)) +
                              std::u16string(1, static_cast<char16_t>('a' + e / 26)) + u".txt";
        entries.push_back(IndexEntry(Reference(100 + e, 1), FileNameValue(Reference(64, 1), name)));
    }
    const std::vector<uint8_t> block = IndexBlock(1, entries, blockBytes);
    constexpr uint32_t kBufferSectors = 2048;
    std::vector<uint8_t> buffer(uint64_t{kBufferSectors} * 512, 0);
    const uint32_t sectorsPerBlock = blockBytes / 512;
    for (uint64_t at = 0; at + blockBytes <= buffer.size(); at += blockBytes)
        std::memcpy(buffer.data() + at, block.data(), blockBytes);
    FakeVolumeIO volume({});
    volume.SetTotalSectors(kVolumeSectors);
    volume.KeepReadLog(false);
    KNtfsFileSystem fs;
    fs.SetVolume(&volume);
    fs.Begin_ScanFS();
    const long before = MaxRssKiB();
    const uint64_t perBuffer = uint64_t{kBufferSectors} / sectorsPerBlock * perBlock;
    for (uint64_t first = 0, done = 0; done < keys; first += kBufferSectors, done += perBuffer)
        fs.ScanFS(nullptr, first, buffer.data(), kBufferSectors);
    const size_t kept = fs.Scan().GetScanIndexKeys().size();
    const long after = MaxRssKiB();
    std::printf("index keys (%s): %zu keys, peak grew %.1f MiB: %.1f bytes a key\n", what, kept,
                static_cast<double>(after - before) / 1024.0,
                kept != 0 ? static_cast<double>(after - before) * 1024.0 / static_cast<double>(kept) : 0.0);
    std::fflush(stdout);
    _exit(0);
}

}  // namespace

int main(int argc, char** argv)
{
    uint64_t records = 524288;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--records" && i + 1 < argc)
            records = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: bench-ntfsscanend [--records N] [--runs N]\n");
            return 2;
        }
    }
    if (records < 64)
        records = 64;
    IndexKeyMemory("4 KiB blocks of 30 entries", 4096, 30, 4'000'000);
    IndexKeyMemory("512-byte blocks of one entry", 512, 1, 4'000'000);

    const double small1 = EndOfScan(16, records, runs);
    const double small4 = EndOfScan(16, 4 * records, runs);
    const double many1 = EndOfScan(4096, records, runs);
    const double many4 = EndOfScan(4096, 4 * records, runs);
    std::printf("end of scan, 16 candidates: %llu records %.3f s, %llu records %.3f s\n",
                static_cast<unsigned long long>(records), small1, static_cast<unsigned long long>(4 * records),
                small4);
    std::printf("end of scan, 4096 candidates: %llu records %.3f s, %llu records %.3f s\n",
                static_cast<unsigned long long>(records), many1, static_cast<unsigned long long>(4 * records),
                many4);
    const double recordsRatio = many4 / many1;
    const double candidatesRatio = many1 / small1;
    std::printf("ratio 4x records / 1x at 4096 candidates: %.2f (linear: 4)\n", recordsRatio);
    std::printf("ratio 4096 candidates / 16 at %llu records: %.2f (goal: at most 3)\n",
                static_cast<unsigned long long>(records), candidatesRatio);
    return candidatesRatio <= 3.0 ? 0 : 1;
}
