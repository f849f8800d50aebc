// Times the media and markup file types over a volume held in memory, as a scan pass drives them (buffers of 512
// sectors in ascending order): each type alone, then all of them together, each buffer handed to every type.
//
//   bench-mediatypes [MiB [INDEX...]]      (default 1024 MiB, every type of the family; INDEX: factory index)
//
// The volume is made of 1 MiB stretches, in turn: zeros, pseudo-random bytes, ASCII text (lines of words), and
// UTF-16 text; every 16th stretch of text begins with an HTML page header, so the markup types open files too.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "contract/rawcontract.h"
#include "plugin/krawfiletypefactory.h"
#include "tests/support/rawfakes.h"

namespace {

constexpr uint32_t kSector = 512;
constexpr uint32_t kChunk = 512;

std::vector<uint8_t> MakeVolume(uint64_t mebibytes)
{
    constexpr size_t kStretch = 1 << 20;
    std::vector<uint8_t> bytes(mebibytes * kStretch, 0);
    uint32_t state = 0x9E3779B9u;
    const std::string line = "The pages of a lost folder, one after another, and every page ends with its tag.\r\n";
    for (uint64_t m = 0; m < mebibytes; ++m) {
        uint8_t* p = bytes.data() + m * kStretch;
        switch (m % 4) {
        case 0:
            break;
        case 1:
            for (size_t i = 0; i < kStretch; ++i) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                p[i] = static_cast<uint8_t>(state >> 11);
            }
            break;
        case 2:
            for (size_t i = 0; i < kStretch; ++i)
                p[i] = static_cast<uint8_t>(line[i % line.size()]);
            if (m % 16 == 2)
                std::memcpy(p, "<HTML><BODY>", 12);
            break;
        default:
            for (size_t i = 0; i < kStretch; i += 2) {
                p[i] = static_cast<uint8_t>(line[(i / 2) % line.size()]);
                p[i + 1] = 0;
            }
            break;
        }
    }
    return bytes;
}

// Drives the types over the volume as one pass: every buffer goes to each type in turn, while it is in the cache.
double SecondsFor(const std::vector<IRawFileType*>& types, const std::vector<uint8_t>& bytes, IVolumeIO& volume,
                  int32_t& hits)
{
    testsupport::KCountingHits list;
    const uint64_t total = bytes.size() / kSector;
    const auto start = std::chrono::steady_clock::now();
    for (IRawFileType* type : types)
        type->BeginScan();
    for (uint64_t first = 0; first < total; first += kChunk) {
        const uint64_t n = total - first < kChunk ? total - first : kChunk;
        const tagRawScanBuffer scan{first, bytes.data() + first * kSector, static_cast<int32_t>(n),
                                    static_cast<int32_t>(kSector), &volume};
        for (IRawFileType* type : types)
            type->ScanThisFileType(&scan, &list);
    }
    for (IRawFileType* type : types)
        type->EndScan();
    hits = list.count;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    const uint64_t mebibytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    if (mebibytes == 0)
        return 2;
    const std::vector<uint8_t> bytes = MakeVolume(mebibytes);
    testsupport::FakeVolumeIO volume = testsupport::BytesVolume(bytes.data(), bytes.size(), kSector, 2 * bytes.size() + 65536);
    std::vector<int32_t> family = {14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 43, 52};
    if (argc > 2) {
        family.clear();
        for (int i = 2; i < argc; ++i)
            family.push_back(std::atoi(argv[i]));
    }
    std::vector<IRawFileType*> types;
    for (int32_t index : family) {
        IRawFileType* type = KRawFileTypeFactory::Instance().GetAt(index);
        if (type == nullptr)
            return 1;
        type->Initiate();
        types.push_back(type);
    }
    std::printf("type\tseconds\tMiB/s\thits\n");
    for (IRawFileType* type : types) {
        char name[64] = {};
        type->GetExtension(name, sizeof name);
        int32_t hits = 0;
        const double seconds = SecondsFor({type}, bytes, volume, hits);
        std::printf("%s\t%.3f\t%.0f\t%d\n", name, seconds, static_cast<double>(mebibytes) / seconds, hits);
    }
    int32_t hits = 0;
    const double seconds = SecondsFor(types, bytes, volume, hits);
    std::printf("together\t%.3f\t%.0f\t%d\n", seconds, static_cast<double>(mebibytes) / seconds, hits);
    for (IRawFileType* type : types)
        type->Release();
    return 0;
}
