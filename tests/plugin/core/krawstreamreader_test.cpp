#include <gtest/gtest.h>

#include <vector>

#include "fakevolumeio.h"
#include "rawcorpus.h"
#include "plugin/core/krawstreamreader.h"

namespace {

// The volume's byte at offset a is Pattern(a); the scan buffer holds 0xE0 + its sector index instead, so every
// byte tells where it came from.
uint8_t Pattern(uint64_t a)
{
    return static_cast<uint8_t>((a * 7 + 3) & 0x7F);
}

struct Scene {
    Scene(int32_t bytesPerSector, uint64_t bufferFirst, int32_t bufferSectors, uint64_t volumeSectors = 512)
        : volume(MakeVolume(bytesPerSector, volumeSectors), bytesPerSector > 0 ? static_cast<uint32_t>(bytesPerSector) : 512)
    {
        // The reader may ask for windows past the volume's bytes: they read as zeros, as on a larger disk.
        volume.SetTotalSectors(UINT64_MAX / 2);
        volume.ScribbleOnFailure(true);
        data.resize(static_cast<size_t>(bufferSectors) * static_cast<size_t>(bytesPerSector > 0 ? bytesPerSector : 1));
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<uint8_t>(0xE0 + (bytesPerSector > 0 ? i / static_cast<size_t>(bytesPerSector) : 0));
        scan = {bufferFirst, data.data(), bufferSectors, bytesPerSector, &volume};
    }
    static std::vector<uint8_t> MakeVolume(int32_t bytesPerSector, uint64_t sectors)
    {
        std::vector<uint8_t> bytes(static_cast<size_t>(sectors) * static_cast<size_t>(bytesPerSector > 0 ? bytesPerSector : 0));
        for (size_t a = 0; a < bytes.size(); ++a)
            bytes[a] = Pattern(a);
        return bytes;
    }
    testsupport::FakeVolumeIO volume;
    std::vector<uint8_t> data;
    tagRawScanBuffer scan{};
};

}  // namespace

TEST(KRawStreamReader, BytesInTheBufferNeedNoVolumeReadOthersComeThroughTheWindow)
{
    for (int32_t b : {512, 4096}) {
        SCOPED_TRACE(b);
        Scene s(b, 100, 4);
        KRawStreamReader reader(&s.scan, 101);
        reader.Seek(10);
        uint8_t out[4] = {};
        // Sector 101 lies in the buffer: its bytes come from there, whether or not the request leaves the sector.
        ASSERT_TRUE(reader.Read(out, 4));
        EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(4, 0xE1));
        EXPECT_EQ(reader.Tell(), 14u);
        EXPECT_TRUE(s.volume.Reads().empty());

        // Past the buffer a 32 KiB window is read once; anywhere else in it costs no further read.
        reader.Seek(static_cast<uint64_t>(3 * b) + 10);   // sector 104
        ASSERT_TRUE(reader.Read(out, 4));
        ASSERT_EQ(s.volume.Reads().size(), 1u);
        EXPECT_EQ(s.volume.Reads()[0].first, 104u);
        EXPECT_EQ(s.volume.Reads()[0].count, 32768u / static_cast<uint32_t>(b));
        EXPECT_EQ(out[0], Pattern(104ull * static_cast<uint64_t>(b) + 10));
        reader.Seek(static_cast<uint64_t>(3 * b) + 32768 - 4);
        ASSERT_TRUE(reader.Read(out, 4));
        EXPECT_EQ(s.volume.Reads().size(), 1u);
        EXPECT_EQ(out[3], Pattern(104ull * static_cast<uint64_t>(b) + 32767));
        // The next window is read once it is needed.
        EXPECT_EQ(reader.ReadByte(), Pattern(104ull * static_cast<uint64_t>(b) + 32768));
        ASSERT_EQ(s.volume.Reads().size(), 2u);
        EXPECT_EQ(s.volume.Reads()[1].first, 104u + 32768u / static_cast<uint32_t>(b));
    }
}

TEST(KRawStreamReader, RequestsRunningPastTheirSectorComeFromTheBufferThenTheVolume)
{
    Scene s(512, 100, 4);
    KRawStreamReader reader(&s.scan, 102);
    std::vector<uint8_t> out(1024 + 100);
    ASSERT_TRUE(reader.Read(out.data(), static_cast<uint32_t>(out.size())));
    for (size_t k = 0; k < 1024; ++k)
        ASSERT_EQ(out[k], 0xE0 + 2 + k / 512) << k;
    // Sectors 104 on are past the buffer.
    for (size_t k = 1024; k < out.size(); ++k)
        ASSERT_EQ(out[k], Pattern(104 * 512 + (k - 1024))) << k;
    ASSERT_EQ(s.volume.Reads().size(), 1u);
    EXPECT_EQ(s.volume.Reads()[0].first, 104u);
}

TEST(KRawStreamReader, PositionsBeforeTheFileReadTheSectorsBefore)
{
    // From inside the buffer: bytes 508..511 of sector 100 and the first of sector 101 all come from the buffer.
    Scene s(512, 100, 4);
    KRawStreamReader inside(&s.scan, 101);
    inside.Skip(-4);
    uint8_t out[8] = {};
    ASSERT_TRUE(inside.Read(out, 8));
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(out[k], 0xE0);
    for (int k = 4; k < 8; ++k)
        EXPECT_EQ(out[k], 0xE1);
    EXPECT_TRUE(s.volume.Reads().empty());

    // From the buffer's first sector, the sector before it is read from the volume, never before the data.
    KRawStreamReader atStart(&s.scan, 100);
    atStart.Skip(-4);
    ASSERT_TRUE(atStart.Read(out, 4));
    ASSERT_EQ(s.volume.Reads().size(), 1u);
    EXPECT_EQ(s.volume.Reads()[0].first, 99u);
    EXPECT_EQ(out[0], Pattern(100 * 512 - 4));
}

TEST(KRawStreamReader, FailedVolumeReadsGiveZerosNeverStaleBytes)
{
    Scene s(512, 0, 1);
    s.volume.ClearFailingSectors();
    s.volume.FailSector(200);
    KRawStreamReader reader(&s.scan, 100);
    uint8_t out[4] = {};
    ASSERT_TRUE(reader.Read(out, 4));                       // window 100..163 fills the cache
    EXPECT_EQ(out[0], Pattern(100 * 512));
    EXPECT_FALSE(reader.HadReadError());

    reader.Seek(100 * 512);                                 // window 200..263 fails and scribbles 0xAA
    ASSERT_TRUE(reader.Read(out, 4));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(4, 0));
    EXPECT_TRUE(reader.HadReadError());

    // A failure that writes nothing must not show the earlier window's bytes either.
    s.volume.ScribbleOnFailure(false);
    s.volume.ClearFailingSectors();
    s.volume.FailSector(300);
    KRawStreamReader quiet(&s.scan, 100);
    ASSERT_TRUE(quiet.Read(out, 4));
    quiet.Seek(200 * 512);
    ASSERT_TRUE(quiet.Read(out, 4));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(4, 0));
    // The failed window counts as read: staying in it asks the volume nothing more.
    const size_t calls = s.volume.Reads().size();
    EXPECT_EQ(quiet.ReadByte(), 0);
    EXPECT_EQ(s.volume.Reads().size(), calls);
}

TEST(KRawStreamReader, SectorSizesItCannotUseFailTheRead)
{
    // 0 and negative sizes are refused without a division; 65536 leaves the 32 KiB window no room for a sector
    // past the buffer.
    for (int32_t b : {0, -512, 65536}) {
        SCOPED_TRACE(b);
        Scene s(b, 100, b > 0 ? 2 : 0, 2);
        s.scan.nSectorCount = 2;
        KRawStreamReader reader(&s.scan, b > 0 ? 102 : 100);
        uint8_t out[4] = {1, 2, 3, 4};
        EXPECT_FALSE(reader.Read(out, 4));
        EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(4, 0));
        EXPECT_EQ(reader.ReadByte(), 0);
        for (const testsupport::FakeVolumeIO::Read& call : s.volume.Reads())
            EXPECT_EQ(call.count, 0u);
    }
    // With 65536-byte sectors a request that runs to the end of a later sector of the buffer is still served.
    Scene big(65536, 100, 2, 2);
    KRawStreamReader reader(&big.scan, 100);
    reader.Seek(65534);
    std::vector<uint8_t> out(65538);
    ASSERT_TRUE(reader.Read(out.data(), static_cast<uint32_t>(out.size())));
    EXPECT_EQ(out[1], 0xE0);
    EXPECT_EQ(out[2], 0xE1);
    EXPECT_EQ(out.back(), 0xE1);
}

TEST(KRawStreamReader, WindowOfOneSectorStillServesReadsAcrossSectors)
{
    // 32 KiB sectors: each window holds a single sector, and a 2-byte read over a sector boundary needs two.
    Scene s(32768, 0, 1, 8);
    KRawStreamReader reader(&s.scan, 3);
    reader.Seek(32767);
    uint8_t out[2] = {};
    ASSERT_TRUE(reader.Read(out, 2));
    EXPECT_EQ(out[0], Pattern(4ull * 32768 - 1));
    EXPECT_EQ(out[1], Pattern(4ull * 32768));
}

TEST(KRawStreamReader, PositionsAtTheEndsOfTheOffsetRangeNeverOverflow)
{
    Scene s(512, 0, 1);
    KRawStreamReader reader(&s.scan, 10);
    uint8_t out[4] = {};
    reader.Seek(0x7FFFFFFFFFFFFFFEull);      // the request would run past the largest offset: refused
    EXPECT_FALSE(reader.Read(out, 4));
    reader.Seek(0);
    reader.Skip(INT64_MIN);                  // far before the volume: a sector number the volume has no data for
    EXPECT_TRUE(reader.Read(out, 4));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(4, 0));
    reader.Seek(0x7FFFFFFFFFFF0000ull);      // a window far from the last one
    EXPECT_TRUE(reader.Read(out, 4));
}

TEST(KRawStreamReader, AWindowPastTheVolumesEndOrOverABadSectorLosesOnlyThoseSectors)
{
    // A 120-sector volume: a window from sector 100 runs 44 sectors past its end.
    Scene s(512, 0, 1, 120);
    s.volume.SetTotalSectors(120);
    KRawStreamReader reader(&s.scan, 100);
    std::vector<uint8_t> out(20 * 512);
    ASSERT_TRUE(reader.Read(out.data(), static_cast<uint32_t>(out.size())));
    for (size_t a : {size_t{0}, size_t{5000}, out.size() - 1})
        EXPECT_EQ(out[a], Pattern(100 * 512 + a)) << a;
    EXPECT_FALSE(reader.HadReadError());
    // Bytes past the end are zeros, and say so.
    EXPECT_EQ(reader.ReadByte(), 0);
    EXPECT_TRUE(reader.HadReadError());

    // One bad sector in a window: its neighbours still arrive, and only reading it raises the error.
    Scene bad(512, 0, 1, 300);
    bad.volume.FailSector(205);
    KRawStreamReader around(&bad.scan, 200);
    std::vector<uint8_t> head(5 * 512);
    ASSERT_TRUE(around.Read(head.data(), static_cast<uint32_t>(head.size())));
    EXPECT_EQ(head[4 * 512], Pattern(204 * 512));
    EXPECT_FALSE(around.HadReadError());
    uint8_t sector[512];
    ASSERT_TRUE(around.Read(sector, 512));
    EXPECT_EQ(std::vector<uint8_t>(sector, sector + 512), std::vector<uint8_t>(512, 0));
    EXPECT_TRUE(around.HadReadError());
    EXPECT_EQ(around.ReadByte(), Pattern(206 * 512));
}
