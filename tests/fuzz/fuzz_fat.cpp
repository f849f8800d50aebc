// The FAT reader over untrusted volumes: boot sector, FAT, directory entries, the listing, the tree, streams, and
// the saved state written and read back; or the saved state itself from untrusted bytes.
//
// Input: byte 0 holds flags; bytes 1-4 the volume's sector count (little-endian, at most 2^17); then any number of
// sectors, each a little-endian u32 sector number followed by its 512 bytes. Sectors not given read as zeros.
// Flags: bits 0-1 the file-system code the volume list gives (0: none, the boot sector's type text decides;
// 1 FAT12, 2 FAT16, 3 FAT32); bit 2: the bytes after the flags are a saved state to load instead of a volume, whose
// candidates are listed too; bit 3: a full scan of the volume (at most 2^15 sectors), its first candidates listed,
// then saved, read back and listed again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "kernel/device/ideviceio.h"
#include "kernel/fs/fat/kfatfilesystem.h"
#include "kernel/fs/knodetree.h"
#include "kernel/fs/kscanpass.h"
#include "kernel/base/kstoragemanager.h"
#include "tests/support/fakevolumeio.h"

namespace {

constexpr uint32_t kSector = 512;
constexpr uint64_t kMaxSectors = 1u << 17;
constexpr uint64_t kMaxScanSectors = 1u << 15;
constexpr uint32_t kCandidatesListed = 4;

class Bytes : public IStorageManager {
public:
    Bytes() = default;
    Bytes(const uint8_t* data, size_t size) : m_In(data, data + size) {}
    bool Read(void* pDest, int32_t nLength, uint32_t& u32Done) override
    {
        size_t n = nLength < 0 ? 0 : static_cast<size_t>(nLength);
        n = n < m_In.size() - m_Pos ? n : m_In.size() - m_Pos;
        if (n > 0)
            std::memcpy(pDest, m_In.data() + m_Pos, n);
        m_Pos += n;
        u32Done = static_cast<uint32_t>(n);
        return true;
    }
    bool Write(const void* pSource, int32_t nLength, uint32_t& u32Done) override
    {
        const auto* p = static_cast<const uint8_t*>(pSource);
        m_In.insert(m_In.end(), p, p + (nLength < 0 ? 0 : nLength));
        u32Done = static_cast<uint32_t>(nLength < 0 ? 0 : nLength);
        return true;
    }

private:
    std::vector<uint8_t> m_In;
    size_t m_Pos = 0;
};

// Builds the tree and reads the start of every file the table holds.
void Exercise(KFatFileSystem& reader)
{
    KNodeTree tree;
    reader.BuildFileTree(&tree);
    KFatFileNode& table = reader.GetNodeTable();
    std::vector<uint8_t> buffer(8192);
    for (int32_t i = 0; i < table.GetCount() && i < 100; ++i) {
        std::unique_ptr<IOutStream> stream(reader.OpenStream(table.GetNode(static_cast<uint32_t>(i))));
        if (stream == nullptr)
            continue;
        uint64_t done = 0;
        stream->Read(buffer.data(), buffer.size(), &done);
    }
}

// Lists the reader's first candidates, each into a tree, with streams.
void ExerciseCandidates(KFatFileSystem& reader)
{
    uint32_t count = 0;
    reader.GetFsInfoCount(&count);
    for (uint32_t i = 0; i < count && i < kCandidatesListed; ++i) {
        reader.LoadFileSystem(static_cast<int32_t>(i));
        Exercise(reader);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    const uint8_t flags = data[0];
    uint64_t total = data[1] | (data[2] << 8) | (data[3] << 16) | (uint64_t{data[4]} << 24);
    total = total % kMaxSectors + 1;
    if ((flags & 8) != 0)
        total = std::min(total, kMaxScanSectors);
    testsupport::FakeVolumeIO volume({});
    volume.SetTotalSectors(total);
    volume.KeepReadLog(false);
    KFatFileSystem reader;
    static const int32_t kCodes[] = {0, 1, 6, 11};
    const int32_t code = kCodes[flags & 3];
    reader.SetVolumeEntryLookup([&](uint32_t, tagVolumeInfo& entry) {
        entry.nFsType = code;
        entry.pVolumeIO = &volume;
        return code != 0;
    });

    if ((flags & 4) != 0) {
        Bytes state(data + 1, size - 1);
        reader.Load(&state);
        reader.SetVolume(&volume);
        Exercise(reader);
        ExerciseCandidates(reader);
        return 0;
    }
    for (size_t at = 5; at + 4 + kSector <= size; at += 4 + kSector) {
        uint64_t sector = data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) | (uint64_t{data[at + 3]} << 24);
        if (sector < total)
            volume.PutSectors(sector, data + at + 4, kSector);
    }
    if ((flags & 8) != 0) {
        KFatFileSystem scanner;
        IFileSystem* readers[] = {&scanner};
        KScanPass pass;
        pass.Run(&volume, readers);
        ExerciseCandidates(scanner);
        Bytes saved;
        scanner.Save(&saved);
        KFatFileSystem restored;
        restored.Load(&saved);
        restored.SetVolume(&volume);
        ExerciseCandidates(restored);
        return 0;
    }
    reader.SetVolume(&volume);
    if (reader.LoadFileSystem(-1) != 0)
        return 0;
    Exercise(reader);
    // The saved state, read back into a second reader.
    Bytes saved;
    reader.Save(&saved);
    KFatFileSystem restored;
    restored.Load(&saved);
    restored.SetVolume(&volume);
    Exercise(restored);
    return 0;
}
