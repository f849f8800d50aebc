// Times the image and the document types of the plug-in over sectors in memory, as the deep scan hands them over
// (buffers of 512 sectors of 512 bytes): pseudo-random bytes, zeros, and a mix that opens files now and then.
//   bench-imagesdocumentstypes [MiB]   (default 256 MiB of sectors per content kind)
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

class KCount : public IRawFileArray {
public:
    void Clear() override {}
    void Add(const tagRawFileHit*) override { ++count; }
    int32_t GetCount() override { return static_cast<int32_t>(count); }
    bool GetAt(int32_t, tagRawFileHit*) override { return false; }
    uint64_t count = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    const uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256;
    constexpr int32_t kSectors = 512;
    constexpr int32_t kBytes = 512;
    const uint64_t buffers = mib * 1024 * 1024 / (kSectors * kBytes);
    const int32_t family[] = {27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 44, 45, 46, 48, 49, 50, 51};

    std::vector<uint8_t> random(static_cast<size_t>(kSectors) * kBytes);
    uint32_t x = 0x12345678;
    for (uint8_t& b : random) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x >> 11);
    }
    // The mix: random sectors with a PDF, a PNG and a PCX header every 64 sectors, so end searches run.
    std::vector<uint8_t> mix = random;
    for (int32_t s = 0; s < kSectors; s += 64) {
        std::memcpy(mix.data() + static_cast<size_t>(s) * kBytes, "%PDF-1.4\n", 9);
        std::memcpy(mix.data() + static_cast<size_t>(s + 21) * kBytes, "\x89PNG\r\n\x1a\n", 8);
        std::memset(mix.data() + static_cast<size_t>(s + 42) * kBytes, 0, 128);
        std::memcpy(mix.data() + static_cast<size_t>(s + 42) * kBytes, "\x0a\x05\x01\x08", 4);
    }
    const std::vector<uint8_t> zeros(random.size(), 0);
    // Zeros wherever a type reads beyond the buffer; no geometry.
    testsupport::FakeVolumeIO volume = testsupport::BytesVolume(nullptr, 0, kBytes, UINT64_MAX);
    const struct {
        const char* name;
        const std::vector<uint8_t>* data;
    } kinds[] = {{"random", &random}, {"zeros", &zeros}, {"mix", &mix}};

    std::printf("%llu MiB per kind, 512-byte sectors in buffers of 512\n", static_cast<unsigned long long>(mib));
    for (const auto& kind : kinds) {
        double all = 0;
        std::printf("%-7s", kind.name);
        for (int32_t index : family) {
            IRawFileType* type = KRawFileTypeFactory::Instance().GetAt(index);
            KCount hits;
            type->BeginScan();
            const auto start = std::chrono::steady_clock::now();
            for (uint64_t i = 0; i < buffers; ++i) {
                const tagRawScanBuffer scan{i * kSectors, kind.data->data(), kSectors, kBytes, &volume};
                type->ScanThisFileType(&scan, &hits);
            }
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            type->EndScan();
            type->Release();
            all += seconds;
            std::printf(" %d:%.0f", index, static_cast<double>(mib) / seconds);
        }
        std::printf("\n        all %d types: %.3f s, %.0f MiB/s\n", static_cast<int>(sizeof family / sizeof family[0]),
                    all, static_cast<double>(mib) / all);
    }
    return 0;
}
