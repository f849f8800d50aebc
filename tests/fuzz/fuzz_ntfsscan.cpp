// Fuzzes the NTFS reader's full scan: the input is a volume that the scan pass reads in buffers of a chosen size,
// so that FILE records and INDX blocks fall across buffers; then the end of the scan (credit, numbering, rebuilt
// partitions), the listing of the first candidates with their trees, and a round trip of the saved state.
//
// Input: one byte of options, then the volume's sectors (512 bytes each; the volume is as long as the input and
// reads as zeros past it). Options: bits 0-5 the sectors per buffer minus 1 (1 to 64); bit 6 makes every read that
// starts at a multiple of 7 fail; bit 7 lists the candidates.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/fs/ntfs/kntfsfilesystem.h"
#include "kernel/fs/knodetree.h"
#include "kernel/fs/kscanpass.h"
#include "kernel/base/kstoragemanager.h"
#include "tests/support/rawfakes.h"

namespace {

constexpr uint32_t kSector = 512;
constexpr int32_t kListedCandidates = 3;

// Bytes in memory as a saved state's stream.
class Storage : public IStorageManager {
public:
    bool Read(void* p, int32_t n, uint32_t& done) override
    {
        const size_t take = std::min<size_t>(static_cast<size_t>(n), bytes.size() - position);
        std::copy_n(bytes.data() + position, take, static_cast<uint8_t*>(p));
        position += take;
        done = static_cast<uint32_t>(take);
        return true;
    }
    bool Write(const void* p, int32_t n, uint32_t& done) override
    {
        const auto* in = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), in, in + n);
        done = static_cast<uint32_t>(n);
        return true;
    }
    std::vector<uint8_t> bytes;
    size_t position = 0;
};

// A scan pass in buffers of the given size: the same contract as KScanPass, which reads 512 sectors at a time.
void Pass(IVolumeIO& volume, KNtfsFileSystem& fs, uint64_t total, uint32_t chunk)
{
    fs.SetVolume(&volume);
    fs.Begin_ScanFS();
    std::vector<uint8_t> buffer(uint64_t{chunk} * kSector);
    tagScanCounters counters;
    for (uint64_t first = 0; first < total; first += chunk) {
        const auto n = static_cast<uint32_t>(std::min<uint64_t>(chunk, total - first));
        if (volume.ReadSectors(first, buffer.data(), n) == 0)
            fs.ScanFS(&counters, first, buffer.data(), n);
    }
    fs.End_ScanFS();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 + kSector)
        return 0;
    const uint8_t options = data[0];
    const uint32_t chunk = 1 + (options & 0x3F);
    const uint64_t total = (size - 1) / kSector;
    testsupport::FakeVolumeIO volume = testsupport::BytesVolume(data + 1, size - 1, kSector, total * kSector, (options & 0x40) != 0);
    volume.SetTotalSectors(total);

    KNtfsFileSystem fs;
    Pass(volume, fs, total, chunk);
    if ((options & 0x80) != 0) {
        uint32_t count = 0;
        fs.GetFsInfoCount(&count);
        for (int32_t i = 0; i < static_cast<int32_t>(count) && i < kListedCandidates; ++i) {
            tagFsInfo info;
            fs.GetFsInfo(i, &info);
            if (fs.LoadFileSystem(i) == 0) {
                KNodeTree tree;
                fs.BuildFileTree(&tree);
            }
        }
    }
    Storage saved;
    fs.Save(&saved);
    KNtfsFileSystem restored;
    restored.Load(&saved);
    restored.SetVolume(&volume);
    restored.LoadFileSystem(0);

    // The whole pass once more through KScanPass (512 sectors a buffer).
    KNtfsFileSystem again;
    IFileSystem* readers[] = {&again};
    KScanPass pass;
    pass.Run(&volume, readers);
    return 0;
}
