// The quick first test that lets a type pass over sectors that cannot begin its files must never change what it
// finds: every type, over every corpus and over noise sown with the types' first bytes, reports the same hits with
// and without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fakevolumeio.h"
#include "rawcorpus.h"
#include "plugin/core/krawfiletype.h"
#include "plugin/krawfiletypefactory.h"

namespace {

struct Releaser {
    void operator()(IRawFileType* p) const
    {
        if (p != nullptr)
            p->Release();
    }
};

std::vector<tagRawFileHit> ScanWith(int32_t index, bool quick, IVolumeIO& volume, uint64_t total, uint32_t bytes,
                                    uint32_t chunk)
{
    KRawTypeBase::SetQuickTestsForTests(quick);
    std::unique_ptr<IRawFileType, Releaser> type(KRawFileTypeFactory::Instance().GetAt(index));
    std::vector<tagRawFileHit> hits;
    if (type != nullptr) {
        type->Initiate();
        hits = testsupport::ScanVolumeWithType(*type, volume, total, bytes, chunk);
    }
    KRawTypeBase::SetQuickTestsForTests(true);
    return hits;
}

void ExpectSameHits(const std::vector<uint8_t>& image, uint32_t bytes, uint32_t chunk)
{
    testsupport::FakeVolumeIO volume(image, bytes);
    const uint64_t total = image.size() / bytes;
    const int32_t count = KRawFileTypeFactory::Instance().GetCount();
    ASSERT_EQ(count, 53);
    for (int32_t index = 0; index < count; ++index) {
        const std::vector<tagRawFileHit> with = ScanWith(index, true, volume, total, bytes, chunk);
        const std::vector<tagRawFileHit> without = ScanWith(index, false, volume, total, bytes, chunk);
        ASSERT_EQ(with.size(), without.size()) << "type " << index;
        for (size_t k = 0; k < with.size(); ++k) {
            EXPECT_EQ(with[k].u64FirstSector, without[k].u64FirstSector) << "type " << index << " hit " << k;
            EXPECT_EQ(with[k].u64Size, without[k].u64Size) << "type " << index << " hit " << k;
        }
    }
}

}  // namespace

TEST(QuickTest, EveryTypeFindsTheSameCorpusFilesWithAndWithoutIt)
{
    for (const char* folder : {"office", "media", "images", "documents"}) {
        const std::vector<testsupport::CorpusFile> files = testsupport::LoadCorpusFolder(folder);
        ASSERT_FALSE(files.empty()) << folder;
        for (uint32_t bytes : {512u, 4096u}) {
            SCOPED_TRACE(std::string(folder) + " " + std::to_string(bytes));
            std::vector<testsupport::PlacedFile> placed;
            const std::vector<uint8_t> image = testsupport::AssembleVolume(files, bytes, 0x71756963u, placed);
            ExpectSameHits(image, bytes, 512);
        }
    }
}

TEST(QuickTest, NoiseWithEveryFirstByteGivesTheSameHits)
{
    // Sectors of noise whose leading bytes are taken from the corpus files' own first bytes, so that every type's
    // quick test passes often and its full header test decides.
    std::vector<std::vector<uint8_t>> heads;
    for (const char* folder : {"office", "media", "images", "documents"})
        for (const testsupport::CorpusFile& f : testsupport::LoadCorpusFolder(folder))
            heads.emplace_back(f.bytes.begin(), f.bytes.begin() + std::min<size_t>(f.bytes.size(), 64));
    ASSERT_FALSE(heads.empty());
    std::mt19937 random(7);
    // Sectors smaller than the eight bytes kept of each sector's start are looked at where they lie.
    for (uint32_t bytes : {512u, 6u}) {
        SCOPED_TRACE(bytes);
        std::vector<uint8_t> image(static_cast<size_t>(3000) * bytes);
        for (uint8_t& b : image)
            b = static_cast<uint8_t>(random());
        for (size_t s = 0; s < image.size() / bytes; ++s) {
            const std::vector<uint8_t>& head = heads[random() % heads.size()];
            const size_t n = std::min<size_t>(random() % (head.size() + 1), bytes);
            std::memcpy(image.data() + s * bytes, head.data(), n);
        }
        ExpectSameHits(image, bytes, 7);
    }
}

TEST(QuickTest, KeptSectorHeadsNeverOutliveTheirBuffer)
{
    // One buffer's memory holds other sectors under the same numbers: after a new pass (BeginScan), and when a type
    // sees sectors that do not follow the last ones it saw, the heads kept of the earlier bytes must not be used.
    constexpr int32_t kWmf = 40;
    constexpr int32_t kBmp = 44;
    std::vector<uint8_t> memory(16 * 512, 0);
    testsupport::FakeVolumeIO volume(memory, 512);
    const tagRawScanBuffer buffer{0, memory.data(), 16, 512, &volume};
    auto putBitmap = [&] {
        std::fill(memory.begin(), memory.end(), 0);
        uint8_t* p = memory.data() + 3 * 512;
        p[0] = 'B', p[1] = 'M', p[2] = 0xE8, p[3] = 0x03;   // 1000 bytes
        p[14] = 40;
    };
    auto putMetafile = [&] {
        std::fill(memory.begin(), memory.end(), 0);
        uint8_t* p = memory.data() + 3 * 512;
        p[0] = 0xD7, p[1] = 0xCD, p[2] = 0xC6, p[3] = 0x9A;
        p[28] = 0xF4, p[29] = 0x01;   // 500 words and the 22-byte header: 1022 bytes
    };
    std::unique_ptr<IRawFileType, Releaser> bitmap(KRawFileTypeFactory::Instance().GetAt(kBmp));
    std::unique_ptr<IRawFileType, Releaser> metafile(KRawFileTypeFactory::Instance().GetAt(kWmf));
    char name[64] = {};
    bitmap->GetExtension(name, sizeof name);
    ASSERT_STREQ(name, "bmp");
    metafile->GetExtension(name, sizeof name);
    ASSERT_STREQ(name, "wmf");
    using Pair = std::pair<uint64_t, uint64_t>;
    auto scan = [&](IRawFileType& type) {
        testsupport::HitList hits;
        type.ScanThisFileType(&buffer, &hits);
        std::vector<Pair> out;
        for (const tagRawFileHit& h : hits.hits)
            out.emplace_back(h.u64FirstSector, h.u64Size);
        return out;
    };

    putBitmap();
    bitmap->BeginScan();
    EXPECT_EQ(scan(*bitmap), (std::vector<Pair>{{3, 1000}}));
    // A new pass over other bytes in the same memory.
    putMetafile();
    metafile->BeginScan();
    EXPECT_EQ(scan(*metafile), (std::vector<Pair>{{3, 1022}}));
    // No new pass, but the bitmap type sees sector 0 again.
    putBitmap();
    EXPECT_EQ(scan(*bitmap), (std::vector<Pair>{{3, 1000}}));
}

TEST(QuickTest, SectorHeadsByteSetSearchMatchesByteByByte)
{
    // Bytes at both ends of each half, whose high halves would leak into the low ones if the halves were split
    // wrongly; the search must stop exactly at the first head that holds one of them at the offset.
    const uint8_t members[] = {0x00, 0x0F, 0x7F, 0x80, 0xF0, 0xFF, '<'};
    KSectorHeads::tagNibbleSet set{};
    int32_t bit = 0;
    for (uint8_t b : members) {
        if (set.high[b >> 4] == 0)
            set.high[b >> 4] = static_cast<uint8_t>(1u << bit++);
        set.low[b & 15] = static_cast<uint8_t>(set.low[b & 15] | set.high[b >> 4]);
    }
    auto member = [&](uint8_t b) { return std::find(std::begin(members), std::end(members), b) != std::end(members); };
    std::mt19937 random(11);
    const uint8_t others[] = {0x01, 0x10, 0x70, 0x8F, 0xFE, 0x3C ^ 0x80, 0x0C, 0xF7};
    for (int32_t count : {0, 1, 3, 4, 7, 64, 67}) {
        std::vector<uint8_t> heads(static_cast<size_t>(count) * KSectorHeads::kBytes);
        for (int32_t offset = 0; offset < KSectorHeads::kBytes; ++offset) {
            for (int32_t round = 0; round < 20; ++round) {
                // Mostly non-members, with a member now and then, at any byte.
                for (uint8_t& b : heads)
                    b = random() % 16 == 0 ? members[random() % sizeof members] : others[random() % sizeof others];
                for (int32_t from = 0; from <= count; from += 5) {
                    int32_t expected = from;
                    while (expected < count && !member(heads[static_cast<size_t>(expected) * 8 + offset]))
                        ++expected;
                    ASSERT_EQ(KSectorHeads::NextByteIn(heads.data(), from, count, offset, set), expected)
                        << "count " << count << " offset " << offset << " from " << from;
                }
            }
        }
    }
}
