// The full scan over an image held in the page cache: the scan pass with the FAT and the NTFS reader (created
// through the reader manager, as Advanced Recovery creates them) against `cat IMAGE > /dev/null` on the same image.
// Prints both times, the throughput ratio (cat's time over the pass's: the goal is 0.5 or more; exits 1 below it),
// the counters and the candidates found.
//
//   bench-fullscan [--size MIB] [--runs N] [--image PATH]
//
// Without --image the image is build/bench/fullscan-<size>m.img (made once, kept for later runs): the image of real
// files of bench-scanpass (made too when it is missing), with the full-scan test disk build/testdata/fullscan-disk.img
// (an NTFS and a FAT32 volume) written over its start and again at its middle, so that the readers meet boot
// sectors, FILE records, index blocks and folders as well as file data.
#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/benchimage.h"
#include "kernel/fs/ifilesystem.h"
#include "kernel/volume/kbasicvolumeio.h"
#include "kernel/fs/kfilesystemmgr.h"
#include "kernel/fs/kscanpass.h"

namespace fs = std::filesystem;
using namespace benchimage;

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: bench-fullscan [--size MIB] [--runs N] [--image PATH]\n");
    return 2;
}

// Copies the file over the image at the byte offset.
bool Overwrite(const std::string& image, const std::string& piece, uint64_t offset)
{
    std::ifstream in(piece, std::ios::binary);
    std::fstream out(image, std::ios::binary | std::ios::in | std::ios::out);
    if (!in || !out)
        return false;
    out.seekp(static_cast<std::streamoff>(offset));
    out << in.rdbuf();
    return static_cast<bool>(out);
}

std::string FullScanImage(uint64_t sizeMiB)
{
    const std::string image = (WorkFolder() / ("fullscan-" + std::to_string(sizeMiB) + "m.img")).string();
    std::error_code ec;
    if (fs::file_size(image, ec) == (sizeMiB << 20))
        return image;
    const std::string plain = RealFilesImage(sizeMiB);
    const fs::path disk = fs::path(plat::ProgramFolder()).parent_path() / "testdata" / "fullscan-disk.img";
    const uint64_t diskBytes = fs::file_size(disk, ec);
    if (plain.empty() || ec || diskBytes > (sizeMiB << 19)) {
        std::fprintf(stderr, "cannot make %s: needs %s (built with the tests) and at least %llu MiB\n", image.c_str(),
                     disk.c_str(), static_cast<unsigned long long>(2 * (diskBytes >> 20)));
        return "";
    }
    const std::string partial = image + ".part";
    fs::copy_file(plain, partial, fs::copy_options::overwrite_existing, ec);
    // The middle, rounded down to a sector.
    const uint64_t middle = (sizeMiB << 19) / 512 * 512;
    if (ec || !Overwrite(partial, disk.string(), 0) || !Overwrite(partial, disk.string(), middle)) {
        std::fprintf(stderr, "cannot write %s\n", partial.c_str());
        return "";
    }
    fs::rename(partial, image, ec);
    return ec ? "" : image;
}

}  // namespace

int main(int argc, char** argv)
{
    uint64_t sizeMiB = 1024;
    int runs = 3;
    std::string image;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--size" && i + 1 < argc)
            sizeMiB = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--image" && i + 1 < argc)
            image = argv[++i];
        else
            return Usage();
    }
    if (image.empty()) {
        if (sizeMiB == 0)
            return Usage();
        image = FullScanImage(sizeMiB);
        if (image.empty())
            return 1;
    }
    uint64_t imageBytes = 0;
    KBasicVolumeIO volume;
    if (!OpenImageVolume(image, volume, imageBytes))
        return 1;
    std::printf("image: %s (%.1f MiB)\n", image.c_str(), imageBytes / 1048576.0);
    const double catSeconds = TimeCat(image, runs);

    KFileSystemMgr readers;
    std::vector<IFileSystem*> list;
    for (int32_t kind : {kKindFat32, kKindNtfs})
        if (IFileSystem* reader = readers.CreateFileSystem(kind); reader != nullptr)
            list.push_back(reader);
    double passSeconds = 1e30;
    KScanPass pass;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        if (pass.Run(&volume, list) != 0 || pass.GetReadErrorSectors() != 0) {
            std::fprintf(stderr, "the scan pass failed\n");
            return 1;
        }
        passSeconds = std::min(passSeconds, Seconds(start));
    }

    const tagScanCounters& c = pass.GetCounters();
    std::printf("pass:  KScanPass with the readers of kinds 2 (FAT) and 3 (NTFS), %u sectors a read\n",
                pass.GetChunkSectors());
    std::printf("counters: FAT boot %u, FAT folder starts %u, FAT folder parts %u, FAT files %u, NTFS boot %u, "
                "NTFS records %u\n",
                c.u32FatBootSectors, c.u32FatDirectoryStarts, c.u32FatDirectorySectors, c.u32FatFileEntries,
                c.u32NtfsBootSectors, c.u32NtfsFileRecords);
    for (IFileSystem* reader : list) {
        uint32_t count = 0;
        reader->GetFsInfoCount(&count);
        for (uint32_t j = 0; j < count; ++j) {
            tagFsInfo info;
            if (reader->GetFsInfo(static_cast<int32_t>(j), &info))
                std::printf("  candidate: code %d, first sector %" PRIu64 ", %" PRIu64 " sectors, score %d, %u files, "
                            "%u folders\n",
                            info.nFsCode, info.u64FirstSector, info.u64SectorCount,
                            static_cast<int32_t>(info.u32Score), info.u32FilesMatched, info.u32FoldersMatched);
        }
    }
    std::printf("\nbest of %d runs, image in the page cache:\n", runs);
    PrintRatio("full scan (FAT and NTFS readers) against cat", passSeconds, catSeconds);
    const double ratio = catSeconds / passSeconds;
    std::printf("\nfull scan against cat: goal 0.5 or more (%s)\n", ratio >= 0.5 ? "met" : "NOT met");
    return ratio >= 0.5 ? 0 : 1;
}
