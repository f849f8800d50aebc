// Getting NTFS files out: LZNT1 chunks, compression units (stored, compressed in fragments, sparse, unreadable),
// plain saves (bytes, times, an existing target, cancel) and the export of encrypted files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/fs/ntfs/kntfsfilesystem.h"
#include "kernel/fs/ntfs/lznt1.h"
#include "kernel/base/ntfsrecord.h"
#include "cancelafter.h"
#include "ntfsbuilder.h"
#include "ntfslisting.h"
#include "platform/timeconv.h"
#include "testpaths.h"

using namespace testsupport;

namespace {

std::string Chunk(std::initializer_list<uint8_t> bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::string Decompress(const std::string& chunk)
{
    std::vector<uint8_t> out(kLznt1ChunkSize, 0xEE);
    uint32_t n = LznT1DecompressChunk(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(), out.data());
    return std::string(out.begin(), out.begin() + n);
}

// A compressed chunk of literals only: a flag byte of 0 before every 8 bytes.
std::string LiteralChunk(const std::string& text)
{
    std::string body;
    for (size_t i = 0; i < text.size(); i += 8) {
        body += '\0';
        body += text.substr(i, 8);
    }
    uint16_t header = static_cast<uint16_t>((body.size() + 2 - 3) | 0x8000);
    return std::string{static_cast<char>(header & 0xFF), static_cast<char>(header >> 8)} + body;
}

std::string Pattern(size_t n, int seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('a' + (i * 7 + static_cast<size_t>(seed) + i / 251) % 26);
    return s;
}

std::vector<uint8_t> Bytes(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

// A compressed file on a volume of 512-byte clusters (units of 16 clusters, 8 KiB): unit 0 stored whole, unit 1
// compressed into two clusters that lie apart, unit 2 sparse, unit 3 compressed into two adjacent clusters; the
// file ends 5,000 bytes into unit 3.
struct CompressedVolume {
    static constexpr uint64_t kUnit = 8192;
    static constexpr uint64_t kSize = 3 * kUnit + 5000;
    SyntheticNtfs volume{8192, 1, {{100, 64}}, 50};
    std::string expected;

    CompressedVolume()
    {
        std::string stored = Pattern(kUnit, 1);
        std::string literal = Pattern(600, 2);
        // Two chunks: 600 literal bytes (677 bytes packed: they cross from the first cluster into the second),
        // then "abc" and a token that repeats it twice; then a zero header.
        std::string packed = LiteralChunk(literal) + Chunk({0x05, 0x80, 0x08, 'a', 'b', 'c', 0x03, 0x20});
        packed.resize(1024, '\0');
        std::string unit = literal + std::string(4096 - 600, '\0') + "abcabcabc";
        unit.resize(kUnit, '\0');
        expected = stored + unit + std::string(kUnit, '\0') + unit.substr(0, 5000);
        volume.PutData(1000, Bytes(stored));
        volume.PutData(1100, Bytes(packed.substr(0, 512)));
        volume.PutData(1200, Bytes(packed.substr(512)));
        volume.PutData(1300, Bytes(packed));
        Put(4);
    }

    void Put(uint16_t unitExponent, uint16_t dataFlags = 0x0001)
    {
        volume.PutRecord(12, NtfsRecordBuilder()
                                 .Resident(0x10, StandardInformation(0, 0, 0x820))
                                 .Resident(0x30, FileNameValue(Reference(5, 5), u"packed.bin", 1, 0x820))
                                 .NonResident(0x80,
                                              MappingPairs({{1000, 16}, {1100, 1}, {1200, 1}, {-1, 30}, {1300, 2},
                                                            {-1, 14}}),
                                              kSize, 0, dataFlags, unitExponent)
                                 .Bytes());
    }
};

}  // namespace

TEST(Lznt1, Chunks)
{
    // "abc", then a token of displacement 3 and length 6.
    EXPECT_EQ(Decompress(Chunk({0x05, 0x80, 0x08, 'a', 'b', 'c', 0x03, 0x20})), "abcabcabc");
    // One literal, then a token of displacement 1 and length 5 repeats it.
    EXPECT_EQ(Decompress(Chunk({0x03, 0x80, 0x02, 'x', 0x02, 0x00})), "xxxxxx");
    // A token that reaches back before the chunk's start gives zeros there, then repeats what it wrote.
    EXPECT_EQ(Decompress(Chunk({0x03, 0x80, 0x02, 'x', 0x00, 0x10})), std::string("x\0x\0", 4));
    // A chunk stored as it is (bit 15 clear): its 4,096 bytes are copied whole.
    std::string raw = Pattern(4096, 3);
    EXPECT_EQ(Decompress(Chunk({0xFF, 0x0F}) + raw), raw);
    // A chunk that claims more than it was given stops where its bytes end; one whose tokens would write past
    // 4,096 bytes stops there.
    EXPECT_EQ(Decompress(Chunk({0xFF, 0x8F, 0x00, 'a', 'b'})), "ab");
    std::string runaway = Chunk({0xFF, 0x8F, 0xFE, 'z'});
    for (int i = 0; i < 7; ++i)
        runaway += Chunk({0xFF, 0x0F});
    for (int i = 0; i < 100; ++i)
        runaway += Chunk({0xFF, 0xFF, 0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F,
                          0xFF, 0x0F, 0xFF, 0x0F});
    EXPECT_EQ(Decompress(runaway), std::string(kLznt1ChunkSize, 'z'));
    EXPECT_EQ(Decompress(""), "");
}

TEST(NtfsCompressed, EveryUnitGivesExactlyItsSize)
{
    CompressedVolume c;
    auto volume = std::make_unique<FakeVolumeIO>(c.volume.Bytes());
    KNtfsFileSystem fs;
    fs.SetVolume(volume.get());
    ASSERT_EQ(fs.LoadFileSystem(-1), 0u);
    const tagNtfsFileNode* node = fs.GetNodeTable().GetNode(2);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->u16Attributes & 0x800, 0x800);
    EXPECT_EQ(fs.OpenStream(node), nullptr);

    std::string folder = ScratchFolder("ntfs-compressed");
    ASSERT_EQ(fs.SaveFile(node, folder + "/whole"), 0u);
    EXPECT_EQ(ReadWholeFile(folder + "/whole"), c.expected);
    EXPECT_EQ(fs.GetUnreadSectors(), 0u);  // the sparse unit is no loss

    // An unreadable sector of a compressed unit makes the whole unit zeros; the units after it keep their place.
    // The save counts the sector it could not read.
    volume->FailSector(1200);
    ASSERT_EQ(fs.SaveFile(node, folder + "/unreadable"), 0u);
    std::string damaged = c.expected;
    std::fill(damaged.begin() + CompressedVolume::kUnit, damaged.begin() + 2 * CompressedVolume::kUnit, '\0');
    EXPECT_EQ(ReadWholeFile(folder + "/unreadable"), damaged);
    EXPECT_EQ(fs.GetUnreadSectors(), 1u);
    // A stored unit is read as one piece: a bad sector in it loses the piece, and its 16 sectors are counted (with
    // sector 1200 still failing: 17).
    volume->FailSector(1003);
    ASSERT_EQ(fs.SaveFile(node, folder + "/unreadable-stored"), 0u);
    EXPECT_EQ(fs.GetUnreadSectors(), 17u);
    volume->ClearFailingSectors();

    // A cancelled copy is finished with what was written and counts as done.
    CancelAfter cancel(1);
    fs.SetClient(&cancel);
    EXPECT_EQ(fs.SaveFile(node, folder + "/cancelled"), 0u);
    fs.SetClient(nullptr);
    EXPECT_EQ(ReadWholeFile(folder + "/cancelled"), c.expected.substr(0, 2 * CompressedVolume::kUnit));
}

TEST(NtfsCompressed, UnitSizesAndFlagsTheDataCarries)
{
    CompressedVolume c;
    std::string folder = ScratchFolder("ntfs-compressed-flags");
    // A compression-unit exponent above 4 is refused; data that is not compressed is copied as it lies, whatever
    // the file's attributes say.
    c.Put(5);
    {
        FakeVolumeIO io(c.volume.Bytes());
        KNtfsFileSystem fs;
        fs.SetVolume(&io);
        ASSERT_EQ(fs.LoadFileSystem(-1), 0u);
        EXPECT_EQ(fs.SaveFile(fs.GetNodeTable().GetNode(2), folder + "/exponent5"), 1627u);
    }
    c.Put(4, 0);
    FakeVolumeIO io(c.volume.Bytes());
    KNtfsFileSystem fs;
    fs.SetVolume(&io);
    ASSERT_EQ(fs.LoadFileSystem(-1), 0u);
    ASSERT_EQ(fs.SaveFile(fs.GetNodeTable().GetNode(2), folder + "/plain"), 0u);
    std::string asItLies = ReadWholeFile(folder + "/plain");
    ASSERT_EQ(asItLies.size(), CompressedVolume::kSize);
    EXPECT_EQ(asItLies.substr(0, 8192), c.expected.substr(0, 8192));
    EXPECT_NE(asItLies, c.expected);
}

TEST(NtfsSave, PlainFileBytesTimesExistingTargetAndCancel)
{
    std::string image = CommittedFixture("ntfs/ntfs-features.img.xz");
    ASSERT_FALSE(image.empty());
    NtfsListing l(image);
    ASSERT_EQ(l.result, 0u);
    const tagNtfsFileNode* plain = l.Find("docs/plain.txt");
    ASSERT_NE(plain, nullptr);
    std::string folder = ScratchFolder("ntfs-save");
    std::string target = folder + "/plain.txt";
    ASSERT_EQ(l.fs->SaveFile(plain, target), 0u);
    EXPECT_EQ(ReadWholeFile(target), RunCommand("icat '" + image + "' " + std::to_string(plain->u32Id)));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    struct timespec modified = plat::FileTimeToTimespec(plat::LocalFileTimeToFileTime(plain->u64Modified));
    EXPECT_EQ(st.st_mtim.tv_sec, modified.tv_sec);
    EXPECT_EQ(st.st_mtim.tv_nsec, modified.tv_nsec);

    // An existing target is never touched.
    std::string mine = folder + "/mine.txt";
    { std::ofstream(mine) << "the user's own"; }
    EXPECT_EQ(l.fs->SaveFile(plain, mine), 80u);
    EXPECT_EQ(ReadWholeFile(mine), "the user's own");

    // Cancelling a plain copy gives 1223 and leaves what was written.
    CancelAfter cancel(0);
    l.fs->SetClient(&cancel);
    EXPECT_EQ(l.fs->SaveFile(plain, folder + "/cancelled.txt"), 1223u);
    l.fs->SetClient(nullptr);
    EXPECT_TRUE(ReadWholeFile(folder + "/cancelled.txt").empty());

    // Without a volume nothing is read.
    KNtfsFileSystem detached;
    EXPECT_EQ(detached.OpenStream(plain), nullptr);
    EXPECT_EQ(detached.SaveFile(plain, folder + "/detached"), 87u);
    // Folders have no stream; a resident file is saved from its value.
    EXPECT_EQ(l.fs->OpenStream(l.Find("docs")), nullptr);
    ASSERT_EQ(l.fs->SaveFile(l.Find("small.txt"), folder + "/small.txt"), 0u);
    EXPECT_EQ(ReadWholeFile(folder + "/small.txt"), "hello, resident world\n");
}

// Each extent of $DATA lies at its own first VCN. A file whose first-VCN field is damaged (5 instead of 0, its run
// list intact) keeps its data at cluster 5: the five clusters before it map to nothing, are saved as zeros and
// counted as unreadable, so that the save warns instead of giving an empty file as if all were well.
TEST(NtfsSave, ClustersThatNoExtentMapsAreCountedUnreadable)
{
    const std::string source = TestData("ntfs-files.img");
    ASSERT_FALSE(source.empty());
    std::vector<uint8_t> image;
    uint64_t fieldAt = 0;
    {
        NtfsListing l(source);
        ASSERT_EQ(l.result, 0u);
        const tagNtfsFileNode* big = l.Find("big.bin");
        ASSERT_NE(big, nullptr);
        ASSERT_EQ(l.fs->GetSectorsPerCluster(), 8u);
        image = l.volume->Bytes();
        const uint64_t at = l.fs->RecordToSector(big->u32Id) * 512;
        const auto size = static_cast<int32_t>(l.fs->GetSectorsPerRecord() * 512);
        std::vector<uint8_t> record(image.begin() + static_cast<long>(at), image.begin() + static_cast<long>(at) + size);
        ASSERT_TRUE(CheckFileRecord(record.data(), size, false));
        const uint8_t* data = FindAttribute(record.data(), 0x80, 0, size);
        ASSERT_NE(data, nullptr);
        fieldAt = at + static_cast<uint64_t>(data - record.data()) + 16;
        ASSERT_LT(fieldAt % 512, 504u);  // not the last word of a stride, which holds the fixup
    }
    const std::string content(100000, 'x');
    struct Case {
        uint64_t firstVcn;
        uint64_t unread;
        std::string expected;
    };
    const Case cases[] = {
        {0, 0, content},
        {5, 5 * 8, std::string(5 * 4096, '\0') + content.substr(0, content.size() - 5 * 4096)},
    };
    const std::string folder = ScratchFolder("ntfs-first-vcn");
    for (const Case& c : cases) {
        const std::string patched = folder + "/vcn" + std::to_string(c.firstVcn) + ".img";
        std::vector<uint8_t> bytes = image;
        PutLe(bytes, fieldAt, c.firstVcn, 8);
        std::ofstream(patched, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<std::streamsize>(bytes.size()));
        NtfsListing l(patched);
        ASSERT_EQ(l.result, 0u);
        const tagNtfsFileNode* big = l.Find("big.bin");
        ASSERT_NE(big, nullptr);
        EXPECT_EQ(big->u64Size, content.size()) << c.firstVcn;
        const std::string target = folder + "/big" + std::to_string(c.firstVcn) + ".bin";
        std::remove(target.c_str());
        EXPECT_EQ(l.fs->SaveFile(big, target), 0u) << c.firstVcn;
        EXPECT_EQ(l.fs->GetUnreadSectors(), c.unread) << c.firstVcn;
        EXPECT_TRUE(ReadWholeFile(target) == c.expected) << c.firstVcn;
    }
}

TEST(NtfsEncrypted, ExportAndImportLayouts)
{
    std::string image = CommittedFixture("ntfs/ntfs-features.img.xz");
    ASSERT_FALSE(image.empty());
    NtfsListing l(image);
    ASSERT_EQ(l.result, 0u);
    // The $EFS value the generator wrote.
    std::string efs(320, '\0');
    for (size_t i = 12; i < efs.size(); ++i)
        efs[i] = static_cast<char>((i * 31) & 0xFF);
    efs[0] = 64;
    efs[1] = 1;
    efs[8] = 2;
    auto u16 = [](const char* text) {
        std::string out;
        for (; *text != 0; ++text)
            out += std::string{*text, '\0'};
        return out;
    };
    auto le = [](uint64_t v, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += static_cast<char>(v >> (8 * i));
        return out;
    };
    std::string header = le(256, 4) + u16("ROBS") + std::string(8, '\0') + le(30, 4) + u16("NTFS") +
                         std::string(12, '\0') + le(2, 4) + le(0x1910, 2) + le(efs.size() + 16, 4) + u16("GURE") +
                         le(0, 4);
    ASSERT_EQ(header.size(), 66u);
    std::string streamHeader = le(42, 4) + u16("NTFS") + std::string(12, '\0') + le(14, 4) + u16("::$DATA");

    std::string folder = ScratchFolder("ntfs-encrypted");
    for (uint64_t size : {1u, 65536u, 65537u}) {
        const char* name = size == 1 ? "one.bin" : size == 65536 ? "block.bin" : "block-and-one.bin";
        const tagNtfsFileNode* node = l.Find(std::string("secret/") + name);
        ASSERT_NE(node, nullptr) << name;
        EXPECT_EQ(node->u64Size, size);
        EXPECT_EQ(l.fs->OpenStream(node), nullptr);
        uint64_t stored = (size + 511) / 512 * 512;
        std::string raw = RunCommand("icat -s '" + image + "' " + std::to_string(node->u32Id)).substr(0, stored);
        ASSERT_EQ(raw.size(), stored);
        std::string target = folder + "/" + name;
        ASSERT_EQ(l.fs->SaveFile(node, target), 0u) << name;
        EXPECT_EQ(ReadWholeFile(target), header + efs + raw) << name;

        std::string blocks;
        for (uint64_t k = 0; k * 65536 < size; ++k) {
            uint64_t length = std::min<uint64_t>(65536, size - k * 65536);
            uint64_t inBlock = (length + 511) / 512 * 512;
            std::string block = le(512 + inBlock, 4) + u16("GURE") + std::string(6, '\0') + le(k, 2) +
                                std::string(4, '\0') + le(496, 4) + le(length, 4) + le(length, 4) +
                                le(0x10100000, 4) + le(0x0001010B, 4) + le(inBlock, 4);
            block.resize(512, '\0');
            blocks += block + raw.substr(k * 65536, inBlock);
        }
        EXPECT_EQ(ReadWholeFile(target + ".$EFS"), header + efs + streamHeader + blocks) << name;
    }

    // A file of the user's that bears the temporary name stays as it is; the import layout takes another name.
    const tagNtfsFileNode* one = l.Find("secret/one.bin");
    std::string target = folder + "/again.bin";
    { std::ofstream(target + ".$EFS") << "keep me"; }
    ASSERT_EQ(l.fs->SaveFile(one, target), 0u);
    EXPECT_EQ(ReadWholeFile(target + ".$EFS"), "keep me");
    EXPECT_FALSE(ReadWholeFile(target + "(1).$EFS").empty());
}

TEST(NtfsEncrypted, BlockOffsetsPastFourGiB)
{
    uint8_t block[512];
    EXPECT_EQ(KNtfsFileSystem::EncodeEfsBlockHeader(block, 65536, 1), 512u);
    // Block 65,536 starts at 4 GiB: bytes 16 to 23 hold 2 to the power 32, which 16 bits would have wrapped to 0.
    const uint8_t offset[8] = {0, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(std::memcmp(block + 16, offset, 8), 0);
    EXPECT_EQ(KNtfsFileSystem::EncodeEfsBlockHeader(block, 3, 513), 1024u);
    EXPECT_EQ(block[18], 3);
}
