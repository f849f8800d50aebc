#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fakevolumeio.h"
#include "rawcorpus.h"
#include "plugin/core/krawschemes.h"
#include "plugin/core/krawsharedscanner.h"
#include "plugin/core/krawstreamreader.h"
#include "plugin/core/rawbytes.h"

namespace {

constexpr int32_t kSector = 512;

// Sectors of test data: a sector starts a file of a test type when it begins with the type's tag.
struct Sectors {
    explicit Sectors(int32_t count, int32_t bytes = kSector) : bytes(bytes), data(static_cast<size_t>(count * bytes), 0) {}
    uint8_t* At(int32_t sector) { return data.data() + static_cast<size_t>(sector) * static_cast<size_t>(bytes); }
    void Put(int32_t sector, int32_t offset, const void* what, size_t n) { std::memcpy(At(sector) + offset, what, n); }
    void PutU32(int32_t sector, int32_t offset, uint32_t v) { Put(sector, offset, &v, 4); }
    tagRawScanBuffer Buffer(uint64_t first, IVolumeIO* volume = nullptr)
    {
        return {first, data.data(), static_cast<int32_t>(data.size() / static_cast<size_t>(bytes)), bytes, volume};
    }
    int32_t bytes;
    std::vector<uint8_t> data;
};

bool Tagged(const tagRawSector& sector, const char* tag)
{
    return std::memcmp(sector.pData, tag, 4) == 0;
}

// "LENF" followed by a u32 length.
class KTestLengthType : public KLengthFieldFileType {
public:
    KTestLengthType() : KLengthFieldFileType({"length", "len", 100000}, 16, 256) {}

protected:
    bool IsHeader(const tagRawSector& sector, uint32_t& u32Length) override
    {
        if (!Tagged(sector, "LENF"))
            return false;
        u32Length = rawbytes::U32LE(sector.pData + 4);
        return true;
    }
};

// "BEGN" opens a file, "ENDM" and 2 trailing bytes end it.
class KTestEndType : public KEndMarkerFileType {
public:
    KTestEndType() : KEndMarkerFileType({"end", "end", 100000}, 16, 256) {}

protected:
    bool IsHeader(const tagRawSector& sector) override { return Tagged(sector, "BEGN"); }
    bool FindEnd(const tagRawSector& sector, int32_t& nEnd) override
    {
        const int64_t k = rawbytes::FindBytes(sector.pData, sector.nBytes, "ENDM", 4, sector.nBytes - 6);
        if (k < 0)
            return false;
        nEnd = static_cast<int32_t>(k + 6);
        return true;
    }
};

// "WALK" followed by a u32 offset, at which the size stands as a u32; read through the stream reader.
class KTestWalkType : public KWalkFileType {
public:
    KTestWalkType() : KWalkFileType({"walk", "wlk", 100000}, 16, 256) {}

protected:
    bool IsHeader(const tagRawSector& sector) override { return Tagged(sector, "WALK"); }
    bool Walk(KRawStreamReader& reader, const tagRawSector& sector, int64_t& s64Size) override
    {
        reader.Seek(rawbytes::U32LE(sector.pData + 4));
        uint8_t size[4];
        if (!reader.Read(size, 4))
            return false;
        s64Size = rawbytes::U32LE(size);
        return true;
    }
};

std::vector<std::pair<uint64_t, uint64_t>> Found(const testsupport::HitList& list)
{
    std::vector<std::pair<uint64_t, uint64_t>> out;
    for (const tagRawFileHit& hit : list.hits)
        out.emplace_back(hit.u64FirstSector, hit.u64Size);
    return out;
}

using Hits = std::vector<std::pair<uint64_t, uint64_t>>;

}  // namespace

TEST(KLengthFieldFileType, ReportsTheStatedLengthWithinItsBounds)
{
    struct Case {
        uint32_t length;
        bool found;
        uint64_t size;
    };
    const Case cases[] = {
        {4000, true, 4000},
        {255, false, 0},              // below the threshold
        {256, true, 256},
        {300000000, true, 100000},    // cut to the maximum
        {0x7FFFFFFF, true, 100000},
        {0x80000000, false, 0},       // negative as a signed 32-bit length
        {0xFFFFFFFF, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        Sectors s(4);
        s.Put(2, 0, "LENF", 4);
        s.PutU32(2, 4, c.length);
        KTestLengthType type;
        testsupport::HitList hits;
        tagRawScanBuffer buffer = s.Buffer(1000);
        type.ScanThisFileType(&buffer, &hits);
        EXPECT_EQ(Found(hits), (c.found ? Hits{{1002, c.size}} : Hits{}));
    }
}

TEST(KLengthFieldFileType, NeedsDataAndItsMinimumSectorSize)
{
    Sectors small(2, 15);
    small.Put(0, 0, "LENF", 4);
    small.PutU32(0, 4, 1000);
    KTestLengthType type;
    testsupport::HitList hits;
    tagRawScanBuffer buffer = small.Buffer(0);
    type.ScanThisFileType(&buffer, &hits);
    buffer.pData = nullptr;
    type.ScanThisFileType(&buffer, &hits);
    EXPECT_TRUE(hits.hits.empty());

    Sectors exact(2, 16);
    exact.Put(1, 0, "LENF", 4);
    exact.PutU32(1, 4, 1000);
    buffer = exact.Buffer(0);
    type.ScanThisFileType(&buffer, &hits);
    EXPECT_EQ(Found(hits), (Hits{{1, 1000}}));
}

TEST(KRawFileType, MaximumSetFromOutsideCutsUntilTheNextPass)
{
    Sectors s(1);
    s.Put(0, 0, "LENF", 4);
    s.PutU32(0, 4, 5000);
    tagRawScanBuffer buffer = s.Buffer(0);
    KTestLengthType type;
    testsupport::HitList hits;
    type.SetMaxFileSize(1000);
    type.ScanThisFileType(&buffer, &hits);
    type.SetMaxFileSize(~0ULL);   // "no limit": must not turn into a negative maximum
    type.ScanThisFileType(&buffer, &hits);
    type.BeginScan();
    type.ScanThisFileType(&buffer, &hits);
    EXPECT_EQ(Found(hits), (Hits{{0, 1000}, {0, 5000}, {0, 5000}}));
}

TEST(KEndMarkerFileType, CountsTheOpenFileAcrossSectorsAndBuffers)
{
    KTestEndType type;
    testsupport::HitList hits;
    // Header in the last sector of one buffer, end at offset 10 of the second sector of the next.
    Sectors first(4);
    first.Put(3, 0, "BEGN", 4);
    Sectors second(4);
    second.Put(1, 10, "ENDM", 4);
    tagRawScanBuffer a = first.Buffer(100);
    tagRawScanBuffer b = second.Buffer(104);
    type.ScanThisFileType(&a, &hits);
    EXPECT_TRUE(hits.hits.empty());
    type.ScanThisFileType(&b, &hits);
    EXPECT_EQ(Found(hits), (Hits{{103, 2 * 512 + 16}}));

    // A marker in the header's own sector; one that starts in the sector's last 6 bytes is not seen there.
    Sectors same(3);
    same.Put(0, 0, "BEGN", 4);
    same.Put(0, 300, "ENDM", 4);
    same.Put(1, 0, "BEGN", 4);
    same.Put(1, 506, "ENDM", 4);
    same.Put(2, 0, "ENDM", 4);
    hits.Clear();
    tagRawScanBuffer c = same.Buffer(0);
    type.ScanThisFileType(&c, &hits);
    EXPECT_EQ(Found(hits), (Hits{{0, 306}, {1, 512 + 6}}));
}

TEST(KEndMarkerFileType, ASkippedChunkStillCountsTowardsTheSize)
{
    // The pass could not read sectors 104..107: the file still spans them, both when its end is found and when
    // the next header ends it.
    KTestEndType type;
    testsupport::HitList hits;
    Sectors first(4);
    first.Put(2, 0, "BEGN", 4);
    Sectors third(4);
    third.Put(1, 10, "ENDM", 4);
    third.Put(2, 0, "BEGN", 4);
    Sectors fifth(2);
    fifth.Put(0, 0, "BEGN", 4);
    tagRawScanBuffer a = first.Buffer(100);
    tagRawScanBuffer c = third.Buffer(108);
    tagRawScanBuffer e = fifth.Buffer(116);
    type.ScanThisFileType(&a, &hits);
    type.ScanThisFileType(&c, &hits);
    type.ScanThisFileType(&e, &hits);
    EXPECT_EQ(Found(hits), (Hits{{102, 7 * 512 + 16}, {110, 6 * 512}}));
}

TEST(KEndMarkerFileType, UnendedFileIsReportedOnlyAtTheNextHeaderOfThePass)
{
    KTestEndType type;
    testsupport::HitList hits;
    Sectors s(8);
    s.Put(0, 0, "BEGN", 4);
    s.Put(5, 0, "BEGN", 4);   // ends the first file, 5 sectors long; the second never ends
    tagRawScanBuffer buffer = s.Buffer(0);
    type.BeginScan();
    type.ScanThisFileType(&buffer, &hits);
    EXPECT_EQ(Found(hits), (Hits{{0, 5 * 512}}));

    // The pass ends with the second file open: it is dropped, and an end in the next pass belongs to nothing.
    type.EndScan();
    Sectors next(2);
    next.Put(0, 0, "ENDM", 4);
    tagRawScanBuffer after = next.Buffer(8);
    type.BeginScan();
    type.ScanThisFileType(&after, &hits);
    EXPECT_EQ(hits.hits.size(), 1u);

    // An unended file below the threshold is not reported at the next header either.
    Sectors tiny(2, 128);
    tiny.Put(0, 0, "BEGN", 4);
    tiny.Put(1, 0, "BEGN", 4);
    tagRawScanBuffer t = tiny.Buffer(50);
    hits.Clear();
    type.ScanThisFileType(&t, &hits);
    EXPECT_TRUE(hits.hits.empty());
}

TEST(KWalkFileType, ReadsBeyondTheBufferThroughTheVolume)
{
    // The walk's size field lies 4000 bytes in, past the one-sector buffer: it comes from the volume.
    std::vector<uint8_t> disk(64 * kSector, 0);
    const uint32_t size = 3000000;
    std::memcpy(disk.data() + 20 * kSector + 4000, &size, 4);
    testsupport::FakeVolumeIO volume(disk, kSector);
    volume.SetTotalSectors(UINT64_MAX / 2);   // the reader's window runs past the bytes: zeros, as on a larger disk
    Sectors s(1);
    s.Put(0, 0, "WALK", 4);
    s.PutU32(0, 4, 4000);
    tagRawScanBuffer buffer = s.Buffer(20, &volume);
    KTestWalkType type;
    testsupport::HitList hits;
    type.ScanThisFileType(&buffer, &hits);
    EXPECT_EQ(Found(hits), (Hits{{20, 100000}}));
    ASSERT_EQ(volume.Reads().size(), 1u);
    EXPECT_EQ(volume.Reads()[0].first, 27u);   // the window starts at the sector that holds offset 4000
}

namespace {

// A scanner whose sectors "SUBn" are files of subtype n, one sector long; it counts its own scans.
class KTestScanner : public KRawSharedScannerType<KEndMarkerFileType> {
public:
    KTestScanner() : KRawSharedScannerType({nullptr, nullptr, 0x7FFFFFFF}, 16, 1) {}
    int scans = 0;

protected:
    void ScanOwn(const tagRawScanBuffer* pBuffer) override
    {
        ++scans;
        KRawSharedScannerType::ScanOwn(pBuffer);
    }
    bool IsHeader(const tagRawSector& sector) override
    {
        if (std::memcmp(sector.pData, "SUB", 3) != 0)
            return false;
        m_nCode = sector.pData[3] - '0';
        return true;
    }
    bool FindEnd(const tagRawSector& sector, int32_t& nEnd) override
    {
        nEnd = sector.nBytes;
        return true;
    }
};

KTestScanner& TestScanner()
{
    static KTestScanner scanner;
    return scanner;
}

class KTestSubtype : public KRawSubtypeFileType {
public:
    explicit KTestSubtype(int32_t code) : KRawSubtypeFileType({"sub", "sub", 0}, code) {}

protected:
    KRawSharedScanner& Scanner() override { return TestScanner(); }
};

}  // namespace

TEST(KRawSubtypeFileType, SubtypesShareOneScanPerBuffer)
{
    KTestSubtype one(1);
    KTestSubtype two(2);
    one.Initiate();
    two.Initiate();
    TestScanner().scans = 0;
    Sectors s(6);
    s.Put(0, 0, "SUB1", 4);
    s.Put(2, 0, "SUB2", 4);
    s.Put(3, 0, "SUB9", 4);   // a code that no subtype takes
    s.Put(4, 0, "SUB1", 4);
    tagRawScanBuffer buffer = s.Buffer(0);   // sector 0 as the first buffer of the pass is scanned
    testsupport::HitList hitsOne;
    testsupport::HitList hitsTwo;
    one.ScanThisFileType(&buffer, &hitsOne);
    two.ScanThisFileType(&buffer, &hitsTwo);
    EXPECT_EQ(TestScanner().scans, 1);
    EXPECT_EQ(Found(hitsOne), (Hits{{0, 512}, {4, 512}}));
    EXPECT_EQ(Found(hitsTwo), (Hits{{2, 512}}));

    // A new buffer is scanned again; a subtype's SetMaxFileSize leaves the scanner's maximum alone.
    two.SetMaxFileSize(10);
    EXPECT_EQ(two.GetMaxFileSize(), 0x7FFFFFFF);
    tagRawScanBuffer later = s.Buffer(6);
    hitsTwo.Clear();
    two.ScanThisFileType(&later, &hitsTwo);
    EXPECT_EQ(TestScanner().scans, 2);
    EXPECT_EQ(Found(hitsTwo), (Hits{{8, 512}}));

    // A new pass starts with no buffer seen: the same first sector is scanned again, and old hits are gone.
    one.BeginScan();
    Sectors empty(6);
    tagRawScanBuffer again = empty.Buffer(6);
    hitsTwo.Clear();
    two.ScanThisFileType(&again, &hitsTwo);
    EXPECT_EQ(TestScanner().scans, 3);
    EXPECT_TRUE(hitsTwo.hits.empty());
}

namespace {

class KTestStartOnlyType : public KStartOnlyFileType {
public:
    KTestStartOnlyType() : KStartOnlyFileType({"db", "db", 0}, 16, 0x500000, 0x3200000) {}

protected:
    bool IsHeader(const tagRawSector& sector) override { return Tagged(sector, "DBDB"); }
};

}  // namespace

TEST(KStartOnlyFileType, ReportsStartsAndAnswersItsLimitsOnly)
{
    Sectors s(3);
    s.Put(0, 0, "DBDB", 4);
    s.Put(2, 0, "DBDB", 4);
    tagRawScanBuffer buffer = s.Buffer(40);
    KTestStartOnlyType type;
    testsupport::HitList hits;
    type.ScanThisFileType(&buffer, &hits);
    EXPECT_EQ(Found(hits), (Hits{{40, 0}, {42, 0}}));

    tagRawSizeLimits limits{7, 7};
    EXPECT_EQ(type.QueryInfo(0, &limits, 8), 1627u);
    EXPECT_EQ(type.QueryInfo(1, &limits, 16), 1627u);
    EXPECT_EQ(type.QueryInfo(0, nullptr, 16), 1627u);
    EXPECT_EQ(limits.u64MinSize, 7u);
    EXPECT_EQ(type.QueryInfo(0, &limits, 16), 0u);
    EXPECT_EQ(limits.u64MinSize, 0x500000u);
    EXPECT_EQ(limits.u64MaxSize, 0x3200000u);
}

TEST(KRawFileType, EachHitTellsWhetherItsFileConfirmedItsEnd)
{
    // A stated length and a found end marker are confirmed; a length cut to the maximum and a file closed by the
    // next header are not. The answer covers the hits of the last call, once.
    Sectors s(16);
    s.Put(0, 0, "LENF", 4);
    s.PutU32(0, 4, 4000);
    s.Put(8, 0, "LENF", 4);
    s.PutU32(8, 4, 300000000);
    KTestLengthType length;
    testsupport::HitList lengthHits;
    tagRawScanBuffer buffer = s.Buffer(0);
    length.ScanThisFileType(&buffer, &lengthHits);
    uint8_t ends[4] = {9, 9, 9, 9};
    ASSERT_EQ(Found(lengthHits), (Hits{{0, 4000}, {8, 100000}}));
    EXPECT_EQ(length.QueryInfo(kRawInfoHitEnds, ends, 2), 0u);
    EXPECT_EQ(std::vector<uint8_t>(ends, ends + 3), (std::vector<uint8_t>{1, 0, 9}));
    EXPECT_EQ(length.QueryInfo(kRawInfoHitEnds, ends, 1), 1627u);   // asked already: nothing left

    Sectors e(16);
    e.Put(0, 0, "BEGN", 4);
    e.Put(4, 0, "BEGN", 4);
    e.Put(6, 100, "ENDM", 4);
    KTestEndType end;
    testsupport::HitList endHits;
    buffer = e.Buffer(0);
    end.ScanThisFileType(&buffer, &endHits);
    ASSERT_EQ(Found(endHits), (Hits{{0, 4 * 512}, {4, 2 * 512 + 106}}));
    EXPECT_EQ(end.QueryInfo(kRawInfoHitEnds, ends, 2), 0u);
    EXPECT_EQ(std::vector<uint8_t>(ends, ends + 2), (std::vector<uint8_t>{0, 1}));
}
