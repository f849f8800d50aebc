/*
 * Loads corpus files from disk, lays them out in one in-memory image, and drives a file type over
 * a volume chunk by chunk. A single generator state supplies both the gap lengths and the random
 * filler bytes, so adding, resizing or reordering a file changes the layout after it. The scan
 * collects hits in a local list that copies each reported record, and hands back its vector.
 */
#include "rawcorpus.h"

#include <algorithm>
#include <filesystem>

#include "testpaths.h"

namespace testsupport {
namespace {

class HitList : public IRawFileArray {
public:
    void Clear() override { hits.clear(); }
    void Add(const tagRawFileHit* pHit) override { hits.push_back(*pHit); }
    int32_t GetCount() override { return static_cast<int32_t>(hits.size()); }
    bool GetAt(int32_t nIndex, tagRawFileHit* pHit) override
    {
        if (nIndex < 0 || static_cast<size_t>(nIndex) >= hits.size())
            return false;
        *pHit = hits[static_cast<size_t>(nIndex)];
        return true;
    }
    std::vector<tagRawFileHit> hits;
};

// A small deterministic generator, so the filler is the same on every machine.
uint32_t NextRandom(uint32_t& state)
{
    // Zero maps to zero in these shifts, so the state must start nonzero; AssembleVolume replaces
    // a zero seed for this reason.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

void AppendFiller(std::vector<uint8_t>& image, uint64_t sectors, uint32_t bytesPerSector, bool random,
                  uint32_t& state)
{
    size_t start = image.size();
    image.resize(start + sectors * bytesPerSector, 0);
    if (random) {
        for (size_t i = start; i < image.size(); ++i)
            image[i] = static_cast<uint8_t>(NextRandom(state) >> 11);
    }
}

}  // namespace

std::vector<CorpusFile> LoadCorpusFolder(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::vector<CorpusFile> files;
    fs::path dir = fs::path(VARDAMO_SOURCE_DIR) / "tests" / "corpus" / folder;
    std::error_code ec;
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (entry.is_regular_file())
            paths.push_back(entry.path());
    }
    // Directory iteration order is unspecified, and AssembleVolume picks gap and filler by
    // position, so sorting keeps the layout repeatable.
    std::sort(paths.begin(), paths.end());
    for (const fs::path& path : paths) {
        std::string content = ReadWholeFile(path.string());
        files.push_back({path.filename().string(), std::vector<uint8_t>(content.begin(), content.end())});
    }
    return files;
}

std::vector<uint8_t> AssembleVolume(const std::vector<CorpusFile>& files, uint32_t bytesPerSector, uint32_t seed,
                                    std::vector<PlacedFile>& placed)
{
    std::vector<uint8_t> image;
    uint32_t state = seed != 0 ? seed : 0x9E3779B9u;
    placed.clear();
    for (size_t i = 0; i < files.size(); ++i) {
        uint64_t gap = 1 + NextRandom(state) % 40;
        uint64_t sector = image.size() / bytesPerSector + gap;
        // With the image 100 sectors long and a gap of 20, sector 120 becomes 510, two before the
        // boundary at 512. The gap is at least 1, so the moved start never falls before the
        // image's current end.
        if (i % 3 == 1) {
            uint64_t boundary = (sector / 512 + 1) * 512;
            sector = boundary - 2;
        }
        AppendFiller(image, sector - image.size() / bytesPerSector, bytesPerSector, i % 2 == 0, state);
        placed.push_back({files[i].name, sector, files[i].bytes.size()});
        image.insert(image.end(), files[i].bytes.begin(), files[i].bytes.end());
        // Padding to a whole sector keeps the sector divisions above exact: 1300 bytes at 512 per
        // sector leave a tail of 276 and gain 236 zeros. The placed entry keeps the unpadded size.
        size_t tail = image.size() % bytesPerSector;
        if (tail != 0)
            image.resize(image.size() + (bytesPerSector - tail), 0);
    }
    AppendFiller(image, 64, bytesPerSector, true, state);
    return image;
}

std::vector<tagRawFileHit> ScanVolumeWithType(IRawFileType& type, IVolumeIO& volume, uint64_t totalSectors,
                                              uint32_t bytesPerSector, uint32_t sectorsPerChunk)
{
    HitList hits;
    std::vector<uint8_t> buffer(static_cast<size_t>(sectorsPerChunk) * bytesPerSector);
    type.BeginScan();
    for (uint64_t first = 0; first < totalSectors; first += sectorsPerChunk) {
        // For 1100 sectors in chunks of 512 the counts are 512, 512 and 76. A chunk size of zero
        // would never advance the loop.
        uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(sectorsPerChunk, totalSectors - first));
        // A failed read skips the whole chunk and the scan goes on with the next one.
        if (volume.ReadSectors(first, buffer.data(), count) != 0)
            continue;
        tagRawScanBuffer scan{first, buffer.data(), static_cast<int32_t>(count), static_cast<int32_t>(bytesPerSector),
                              &volume};
        type.ScanThisFileType(&scan, &hits);
    }
    type.EndScan();
    return hits.hits;
}

}  // namespace testsupport
