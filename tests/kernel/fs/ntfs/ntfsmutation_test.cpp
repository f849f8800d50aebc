// Damaged NTFS volumes: bit flips in FILE records, in their run lists, in index blocks, in the boot sector and in
// file data, then the whole road (listing, tree, streams, saving, saved state). Nothing may crash, hang, read out
// of bounds or exhaust memory; the sanitizer build runs this test too.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "kernel/fs/knodetree.h"
#include "kernel/base/lereader.h"
#include "kernel/base/ntfslayout.h"
#include "kernel/base/ntfsrecord.h"
#include "memstorage.h"
#include "ntfslisting.h"
#include "testpaths.h"

using namespace testsupport;

namespace {

// Where the flips go.
struct Targets {
    std::vector<uint64_t> records;   // byte offsets of FILE records in the image
    std::vector<uint64_t> runLists;  // byte offsets of run-list bytes of non-resident attributes
    std::vector<uint64_t> indexBlocks;
};

Targets FindTargets(const std::vector<uint8_t>& image, uint32_t recordSize)
{
    Targets t;
    for (uint64_t at = 0; at + recordSize <= image.size(); at += 512) {
        if (std::memcmp(image.data() + at, "INDX", 4) == 0)
            t.indexBlocks.push_back(at);
        if (std::memcmp(image.data() + at, "FILE", 4) != 0)
            continue;
        t.records.push_back(at);
        std::vector<uint8_t> record(image.begin() + static_cast<long>(at),
                                    image.begin() + static_cast<long>(at + recordSize));
        if (!CheckFileRecord(record.data(), static_cast<int32_t>(recordSize), false))
            continue;
        LeReader r(record.data(), recordSize);
        for (int32_t n = 0; n < 4; ++n) {
            const uint8_t* a = FindAttribute(record.data(), ntfs::kAttrData, n, static_cast<int32_t>(recordSize));
            if (a == nullptr)
                break;
            uint64_t offset = static_cast<uint64_t>(a - record.data());
            if (r.U8(offset + ntfs::attr::kNonResident) == 0)
                continue;
            uint64_t pairs = offset + r.U16(offset + ntfs::attr::kRunListOffset);
            uint64_t end = offset + r.U32(offset + ntfs::attr::kLength);
            for (uint64_t b = pairs; b < end && b < recordSize; ++b)
                if (b % 512 < 510)  // the fixup words stay, so the record is still read
                    t.runLists.push_back(at + b);
        }
    }
    return t;
}

// Runs the reader over the volume as the program would.
void Exercise(FakeVolumeIO& volume, const std::string& scratch, std::mt19937& rng)
{
    KNtfsFileSystem fs;
    fs.SetVolume(&volume);
    uint32_t result = fs.LoadFileSystem(-1);
    ASSERT_TRUE(result == 0 || result == 87 || result == 1627) << result;
    KNodeTree tree;
    fs.BuildFileTree(&tree);
    KNtfsFileNode& table = fs.GetNodeTable();
    // One record per listed record, and at most one made-up folder per parent.
    ASSERT_LE(static_cast<uint64_t>(table.GetCount()), 2 * uint64_t{fs.GetRecordCount()} + 2);
    std::vector<uint8_t> buffer(1 << 16);
    int32_t count = table.GetCount();
    for (int32_t k = 0; k < 24 && count > 2; ++k) {
        const tagNtfsFileNode* node = table.GetNode(static_cast<uint32_t>(2 + rng() % static_cast<uint32_t>(count - 2)));
        // A damaged size can claim terabytes; the saving dialog checks the free space before it saves.
        bool small = node->u64Size <= (16u << 20);
        if (small && ((node->u16Attributes & (kAttrCompressed | kAttrEncrypted)) != 0 || k % 8 == 0)) {
            std::string target = scratch + "/" + std::to_string(k);
            fs.SaveFile(node, target);
            std::filesystem::remove(target);
            std::filesystem::remove(target + ".$EFS");
            continue;
        }
        if (IOutStream* stream = fs.OpenStream(node)) {
            uint64_t done = 0;
            stream->Seek(kSeekBegin, static_cast<int64_t>(rng() % 100000), nullptr);
            stream->Read(buffer.data(), buffer.size(), &done);
            delete stream;
        }
    }
    // The saved state, damaged too, loads without harm.
    MemoryStorage saved;
    fs.Save(&saved);
    if (!saved.Bytes().empty()) {
        for (int i = 0; i < 8; ++i)
            saved.Bytes()[rng() % saved.Bytes().size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
        KNtfsFileSystem again;
        MemoryStorage in(saved.Bytes());
        again.Load(&in);
        again.SetVolume(&volume);
        again.LoadFileSystem(0);
        if (again.GetNodeTable().GetCount() > 2)
            delete again.OpenStream(again.GetNodeTable().GetNode(2));
    }
}

}  // namespace

TEST(NtfsMutations, BitFlipsInRecordsRunsAndIndexBlocks)
{
    const std::string images[] = {CommittedFixture("ntfs/ntfs-features.img.xz"),
                                  CommittedFixture("ntfs/ntfs-frag512.img.xz")};
    std::string scratch = ScratchFolder("ntfs-mutations");
    std::mt19937 rng(20240611);
    for (const std::string& image : images) {
        ASSERT_FALSE(image.empty());
        auto volume = FakeVolumeIO::FromFile(image);
        ASSERT_TRUE(volume);
        std::vector<uint8_t>& bytes = volume->Bytes();
        Targets targets = FindTargets(bytes, 1024);
        ASSERT_GT(targets.records.size(), 100u);
        ASSERT_GT(targets.runLists.size(), 100u);
        for (int iteration = 0; iteration < 120; ++iteration) {
            // A few flips, each remembered so that the image is whole again for the next round.
            std::vector<std::pair<uint64_t, uint8_t>> undo;
            auto flip = [&](uint64_t at, int bits) {
                for (int b = 0; b < bits; ++b) {
                    uint64_t where = at;
                    undo.push_back({where, bytes[where]});
                    bytes[where] ^= static_cast<uint8_t>(1u << (rng() % 8));
                }
            };
            int kind = iteration % 5;
            for (int n = 0; n < 1 + static_cast<int>(rng() % 4); ++n) {
                if (kind == 0) {
                    uint64_t record = targets.records[rng() % targets.records.size()];
                    flip(record + rng() % 1024, 1 + static_cast<int>(rng() % 3));
                } else if (kind == 1) {
                    flip(targets.runLists[rng() % targets.runLists.size()], 1);
                } else if (kind == 2 && !targets.indexBlocks.empty()) {
                    uint64_t block = targets.indexBlocks[rng() % targets.indexBlocks.size()];
                    flip(block + rng() % 4096, 2);
                } else if (kind == 3) {
                    // The $MFT's own record (its runs and sizes) and the boot sector.
                    flip(rng() % 2 == 0 ? targets.records[0] + rng() % 1024 : rng() % 512, 1);
                } else {
                    flip(rng() % bytes.size(), 8);
                }
            }
            Exercise(*volume, scratch, rng);
            if (HasFatalFailure())
                return;
            for (auto it = undo.rbegin(); it != undo.rend(); ++it)
                bytes[it->first] = it->second;
        }
    }
}
