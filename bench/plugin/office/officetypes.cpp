// Times the office document types over a volume in memory, as a deep scan drives them: every buffer of 512
// sectors goes to each of the 15 types in turn. The volume is pseudo-random bytes with runs of zeros, and a few
// documents of the corpus planted in it (so open zip files and compound-file walks are part of the cost).
//
//   bench-officetypes [MiB [open]]    (default 1024; "open": the worst case, see below)
//
// Prints the time of the family, the time of one pass that sums every byte (a plain pass over the data), and the
// hits per type. With "open", the volume starts with a plain zip, an Office 2007 and an OpenDocument header whose
// files never end, so the three zip scanners search every later sector for an end record (and the Office 2007
// scanner for part names).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "contract/rawcontract.h"
#include "plugin/krawfiletypefactory.h"
#include "tests/support/rawfakes.h"

namespace {

constexpr int32_t kFamily[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 47};

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv)
{
    const uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const bool leaveOpen = argc > 2 && std::string(argv[2]) == "open";
    std::vector<uint8_t> volume(mib << 20);
    uint32_t state = 0x2545F491;
    for (size_t i = 0; i < volume.size(); i += 4) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // One MiB in four is zeros, as on a disk with free space.
        const uint32_t word = (i >> 20) % 4 == 3 ? 0 : state;
        std::copy_n(reinterpret_cast<const uint8_t*>(&word), 4, volume.begin() + static_cast<ptrdiff_t>(i));
    }
    // Plant the corpus every 64 MiB, at sector boundaries.
    const std::filesystem::path corpus = std::filesystem::path(VARDAMO_SOURCE_DIR) / "tests/corpus/office";
    std::error_code ec;
    uint64_t at = 4096;
    for (uint64_t base = 0; base < volume.size(); base += 64 << 20) {
        at = base + 4096;
        for (const auto& entry : std::filesystem::directory_iterator(corpus, ec)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (at + bytes.size() > volume.size())
                break;
            std::copy(bytes.begin(), bytes.end(), volume.begin() + static_cast<ptrdiff_t>(at));
            at = (at + bytes.size() + 511) / 512 * 512 + 8 * 512;
        }
    }

    if (leaveOpen) {
        const uint8_t zip[] = {'P', 'K', 3, 4, 10, 0, 0, 0};
        const uint8_t office[] = {'P', 'K', 3, 4, 20, 0, 6, 0};
        const uint8_t odf[] = {'P', 'K', 3, 4, 20, 0, 0, 0};
        const std::string contentTypes = "[Content_Types].xml";
        const std::string mimetype = "mimetypeapplication/vnd.oasis.opendocument.text";
        std::copy(std::begin(zip), std::end(zip), volume.begin());
        std::copy(std::begin(office), std::end(office), volume.begin() + 512);
        std::copy(contentTypes.begin(), contentTypes.end(), volume.begin() + 512 + 30);
        std::copy(std::begin(odf), std::end(odf), volume.begin() + 1024);
        std::copy(mimetype.begin(), mimetype.end(), volume.begin() + 1024 + 30);
        // No end record anywhere: the planted corpus goes.
        for (size_t i = 1536; i + 4 <= volume.size(); ++i)
            if (volume[i] == 'P' && volume[i + 1] == 'K' && volume[i + 2] < 8)
                volume[i] = 'Q';
    }

    // A plain pass: every byte looked at once.
    auto start = std::chrono::steady_clock::now();
    uint64_t sum = 0;
    for (uint8_t b : volume)
        sum += b;
    const double floor = Seconds(start);

    testsupport::FakeVolumeIO io = testsupport::BytesVolume(volume.data(), volume.size(), 512, volume.size());
    std::vector<IRawFileType*> types;
    std::vector<testsupport::KCountingHits> counters(std::size(kFamily));
    for (const int32_t index : kFamily) {
        types.push_back(KRawFileTypeFactory::Instance().GetAt(index));
        types.back()->BeginScan();
    }
    const uint64_t sectors = volume.size() / 512;
    start = std::chrono::steady_clock::now();
    for (uint64_t first = 0; first < sectors; first += 512) {
        const int32_t count = static_cast<int32_t>(std::min<uint64_t>(512, sectors - first));
        const tagRawScanBuffer buffer{first, volume.data() + first * 512, count, 512, &io};
        for (size_t t = 0; t < types.size(); ++t)
            types[t]->ScanThisFileType(&buffer, &counters[t]);
    }
    const double family = Seconds(start);
    for (IRawFileType* type : types) {
        type->EndScan();
        type->Release();
    }

    std::printf("volume\t%llu MiB\n", static_cast<unsigned long long>(mib));
    std::printf("office family\t%.3f s\t%.0f MiB/s\n", family, static_cast<double>(mib) / family);
    std::printf("read every byte\t%.3f s\t%.0f MiB/s\t(checksum %llu)\n", floor, static_cast<double>(mib) / floor,
                static_cast<unsigned long long>(sum % 1000));
    std::printf("hits");
    for (size_t t = 0; t < types.size(); ++t)
        std::printf("\t%d:%d", kFamily[t], counters[t].count);
    std::printf("\n");
    return 0;
}
