// The media and markup file types on built volumes: the edge cases of their rules, and the faults they must not
// have (reads past what they hold, walks that do not end, state that leaks from one pass to the next).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fakevolumeio.h"
#include "rawcorpus.h"
#include "plugin/media/kasfcorefiletype.h"
#include "plugin/krawfiletypefactory.h"

namespace {

enum TypeIndex : int32_t {
    kASF = 14, kWMA = 15, kWMV = 16, kMOV = 17, k3GP = 18, kM4A = 19, kMP4 = 20, kMP3 = 21, kWAV = 22,
    kAVI = 23, kHTML = 24, kXML = 25, kTXT = 26, kSWF = 43, kBookmark = 52,
};

struct Releaser {
    void operator()(IRawFileType* p) const
    {
        if (p != nullptr)
            p->Release();
    }
};
using TypePtr = std::unique_ptr<IRawFileType, Releaser>;

TypePtr Make(int32_t index)
{
    TypePtr type(KRawFileTypeFactory::Instance().GetAt(index));
    EXPECT_NE(type, nullptr);
    if (type)
        type->Initiate();
    return type;
}

using Hits = std::vector<std::pair<uint64_t, uint64_t>>;

Hits Pairs(const std::vector<tagRawFileHit>& hits)
{
    Hits out;
    for (const tagRawFileHit& hit : hits)
        out.emplace_back(hit.u64FirstSector, hit.u64Size);
    return out;
}

void PutU32LE(std::vector<uint8_t>& d, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        d[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutU32BE(std::vector<uint8_t>& d, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        d[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// A volume under construction: bytes at chosen offsets, zeros elsewhere.
struct Disk {
    explicit Disk(size_t sectors, int32_t bytes = 512) : bytes(bytes), data(sectors * static_cast<size_t>(bytes), 0) {}

    size_t Put(size_t at, const void* what, size_t n)
    {
        if (at + n > data.size())
            data.resize(at + n, 0);
        std::memcpy(data.data() + at, what, n);
        return at + n;
    }
    size_t Put(size_t at, const std::string& text) { return Put(at, text.data(), text.size()); }
    size_t Put(size_t at, const std::vector<uint8_t>& what) { return Put(at, what.data(), what.size()); }

    // Every type runs over the volume in buffers of `chunk` sectors, as a scan pass does. The volume reads on for
    // `tail` sectors past its bytes (as zeros), so the stream reader's 32 KiB window fits before its end; when
    // `larger` is set it reads on as far as asked, as a bigger disk would.
    Hits Scan(int32_t index, uint32_t chunk = 512, bool larger = false)
    {
        TypePtr type = Make(index);
        return Scan(*type, chunk, larger);
    }
    Hits Scan(IRawFileType& type, uint32_t chunk = 512, bool larger = false)
    {
        Pad();
        testsupport::FakeVolumeIO volume(data, static_cast<uint32_t>(bytes));
        volume.SetTotalSectors(larger ? UINT64_MAX / 2 : data.size() / static_cast<size_t>(bytes) + tail);
        for (uint64_t s : failing)
            volume.FailSector(s);
        const uint64_t total = data.size() / static_cast<size_t>(bytes);
        return Pairs(testsupport::ScanVolumeWithType(type, volume, total, static_cast<uint32_t>(bytes), chunk));
    }
    void Pad()
    {
        const size_t b = static_cast<size_t>(bytes);
        data.resize((data.size() + b - 1) / b * b, 0);
    }

    int32_t bytes;
    std::vector<uint8_t> data;
    std::vector<uint64_t> failing;
    uint64_t tail = 64;
};

// ---- ASF ------------------------------------------------------------------------------------------------------

const uint8_t* const kHeaderGuid = asfguid::kHeaderObject;
const uint8_t* const kFilePropertiesGuid = asfguid::kFilePropertiesObject;
const uint8_t* const kStreamPropertiesGuid = asfguid::kStreamPropertiesObject;
const uint8_t* const kAudioGuid = asfguid::kAudioMedia;
const uint8_t* const kVideoGuid = asfguid::kVideoMedia;
const uint8_t kOtherGuid[16] = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};

// An ASF header: the Header Object, then the objects given, each {GUID, total size, payload}.
struct AsfObject {
    const uint8_t* guid;
    std::vector<uint8_t> payload;
};

std::vector<uint8_t> AsfHeader(const std::vector<AsfObject>& objects, uint32_t count)
{
    std::vector<uint8_t> out(30, 0);
    std::memcpy(out.data(), kHeaderGuid, 16);
    PutU32LE(out, 24, count);
    for (const AsfObject& object : objects) {
        const size_t at = out.size();
        out.resize(at + 24 + object.payload.size(), 0);
        std::memcpy(out.data() + at, object.guid, 16);
        PutU32LE(out, at + 16, static_cast<uint32_t>(24 + object.payload.size()));
        std::memcpy(out.data() + at + 24, object.payload.data(), object.payload.size());
    }
    const uint64_t size = out.size();
    for (int i = 0; i < 8; ++i)
        out[16 + i] = static_cast<uint8_t>(size >> (8 * i));
    return out;
}

AsfObject FileProperties(uint64_t fileSize)
{
    std::vector<uint8_t> payload(80, 0);
    for (int i = 0; i < 8; ++i)
        payload[16 + i] = static_cast<uint8_t>(fileSize >> (8 * i));
    return {kFilePropertiesGuid, payload};
}

AsfObject Stream(const uint8_t* type)
{
    std::vector<uint8_t> payload(54, 0);
    std::memcpy(payload.data(), type, 16);
    return {kStreamPropertiesGuid, payload};
}

}  // namespace

TEST(KASFCoreFileType, FileSizeAndKindFromTheHeaderObjects)
{
    struct Case {
        const char* what;
        std::vector<AsfObject> objects;
        int32_t count;            // number of header objects stated (-1: as many as given)
        int32_t type;             // the subtype that gets the hit
        uint64_t size;            // 0: no hit for any subtype
    };
    const AsfObject other{kOtherGuid, std::vector<uint8_t>(40, 0)};
    const Case cases[] = {
        {"video and audio go to wmv only", {FileProperties(9000), Stream(kAudioGuid), Stream(kVideoGuid)}, -1, kWMV,
         9000},
        {"audio only", {other, Stream(kAudioGuid), FileProperties(9000)}, -1, kWMA, 9000},
        {"neither audio nor video", {FileProperties(9000), Stream(kOtherGuid)}, -1, kASF, 9000},
        {"no file properties", {Stream(kAudioGuid)}, -1, kWMA, 0},
        {"file size 255", {FileProperties(255)}, -1, kASF, 0},
        {"file size 256", {FileProperties(256)}, -1, kASF, 256},
        {"5 GiB: the low 32 bits", {FileProperties(0x140000000)}, -1, kASF, 0x40000000},
        {"3 GiB: negative as 32 bits", {FileProperties(0xC0000000)}, -1, kASF, 0},
        {"no header objects", {FileProperties(9000)}, 0, kASF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk(8);
        const auto count = static_cast<uint32_t>(c.count < 0 ? static_cast<int32_t>(c.objects.size()) : c.count);
        const std::vector<uint8_t> header = AsfHeader(c.objects, count);
        disk.Put(3 * 512, header);
        for (int32_t index : {kASF, kWMA, kWMV}) {
            const Hits hits = disk.Scan(index);
            EXPECT_EQ(hits, (index == c.type && c.size != 0 ? Hits{{3, c.size}} : Hits{})) << index;
        }
    }
}

TEST(KASFCoreFileType, ReadsAtMostThirtyTwoHeaderObjects)
{
    // 32 other objects come first: a File Properties Object as the 33rd is never read.
    std::vector<AsfObject> objects(32, AsfObject{kOtherGuid, std::vector<uint8_t>(8, 0)});
    objects.push_back(FileProperties(5000));
    for (uint32_t count : {33u, 0xFFFFFFFFu}) {
        Disk disk(8);
        disk.Put(0, AsfHeader(objects, count));
        EXPECT_EQ(disk.Scan(kASF), Hits{});
    }
    objects.erase(objects.begin());
    Disk disk(8);
    disk.Put(0, AsfHeader(objects, 0xFFFFFFFFu));
    EXPECT_EQ(disk.Scan(kASF), (Hits{{0, 5000}}));
}

TEST(KASFCoreFileType, SubtypesOfOneBufferShareOneScan)
{
    Disk disk(64);
    disk.Put(1 * 512, AsfHeader({FileProperties(3000), Stream(kAudioGuid)}, 2));
    disk.Put(20 * 512, AsfHeader({FileProperties(4000), Stream(kVideoGuid)}, 2));
    disk.Pad();
    testsupport::FakeVolumeIO volume(disk.data);
    volume.SetTotalSectors(128);
    TypePtr wma = Make(kWMA);
    TypePtr wmv = Make(kWMV);
    wma->BeginScan();
    wmv->BeginScan();
    const tagRawScanBuffer buffer{0, disk.data.data(), 64, 512, &volume};
    testsupport::HitList audio;
    testsupport::HitList video;
    wma->ScanThisFileType(&buffer, &audio);
    const size_t reads = volume.ReadCalls();
    wmv->ScanThisFileType(&buffer, &video);
    EXPECT_EQ(volume.ReadCalls(), reads);   // the second subtype took its hit from the list
    EXPECT_EQ(Pairs(audio.hits), (Hits{{1, 3000}}));
    EXPECT_EQ(Pairs(video.hits), (Hits{{20, 4000}}));
}

// ---- ISO media ------------------------------------------------------------------------------------------------

namespace {

const std::string k3gp4("\0\0\0\x14" "ftyp" "3gp4" "\0\0\x02\0" "3gp4", 20);
const std::string kM4a("\0\0\0\x20" "ftyp" "M4A " "\0\0\0\0" "M4A " "mp42" "isom" "\0\0\0\0", 32);
const std::string kMsnv("\0\0\0\x14" "ftyp" "MSNV" "\0\0\x02\0" "MSNV", 20);
const std::string kFfmpegMp4("\0\0\0\x1c" "ftyp" "isom" "\0\0\x02\0" "isom" "iso2" "mp41", 28);
const std::string kFfmpegM4a("\0\0\0\x1c" "ftyp" "M4A " "\0\0\x02\0" "M4A " "isom" "iso2", 28);
const std::string kFfmpeg3gp("\0\0\0\x1c" "ftyp" "3gp4" "\0\0\x02\0" "3gp4" "isom" "iso2", 28);

std::string Box(uint32_t size, const char* type)
{
    std::vector<uint8_t> header(8, 0);
    PutU32BE(header, 0, size);
    std::memcpy(header.data() + 4, type, 4);
    return std::string(header.begin(), header.end());
}

// Lays boxes out one after another from `at`, each header where the sizes before it put it (sizes below 8, or
// past the disk's bytes, are written as far as they go).
size_t PutBoxes(Disk& disk, size_t at, const std::vector<std::pair<uint32_t, const char*>>& boxes)
{
    for (const auto& [size, type] : boxes) {
        disk.Put(at, Box(size, type));
        at += size;
    }
    return at;
}

}  // namespace

TEST(KIsoMediaFileType, BrandBoxThenItsBoxesToTheEnd)
{
    struct Case {
        const char* what;
        int32_t type;
        std::string head;
        std::vector<std::pair<uint32_t, const char*>> boxes;
        uint64_t size;   // 0: no hit
    };
    const Case cases[] = {
        {"three boxes", k3GP, k3gp4, {{3000, "moov"}, {8, "free"}, {9000, "mdat"}}, 20 + 3000 + 8 + 9000},
        {"before the movie and media, a box of any name belongs to the file", k3GP, k3gp4,
         {{3000, "moov"}, {100, "abcd"}, {9000, "mdat"}}, 20 + 3000 + 100 + 9000},
        {"after them, a box of a name no file has at top level ends it", k3GP, k3gp4,
         {{3000, "moov"}, {9000, "mdat"}, {100, "abcd"}}, 20 + 3000 + 9000},
        {"bytes after ffmpeg's 3GP that read as a box of 3 GB", k3GP, kFfmpeg3gp,
         {{8, "free"}, {6000, "mdat"}, {700, "moov"}, {0xB3A1C02Eu, "k7:Q"}}, 28 + 8 + 6000 + 700},
        {"a known trailing box that runs past the volume", kMP4, kFfmpegMp4,
         {{8, "free"}, {3000, "mdat"}, {800, "moov"}, {0x40000000u, "free"}}, 28 + 8 + 3000 + 800},
        {"user data and free space after the movie", kMP4, kFfmpegMp4,
         {{3000, "mdat"}, {800, "moov"}, {60, "udta"}, {16, "free"}}, 28 + 3000 + 800 + 60 + 16},
        {"fragments and their index", kMP4, kFfmpegMp4,
         {{700, "moov"}, {100, "moof"}, {2000, "mdat"}, {100, "moof"}, {2000, "mdat"}, {50, "mfra"}},
         28 + 700 + 100 + 2000 + 100 + 2000 + 50},
        {"more than three boxes", kMP4, kMsnv, {{600, "moov"}, {8, "free"}, {900, "mdat"}, {40, "udta"}},
         20 + 600 + 8 + 900 + 40},
        {"no movie box: up to three boxes of the types", k3GP, k3gp4, {{3000, "mdat"}, {100, "abcd"}}, 20 + 3000},
        {"one box below 512 bytes", k3GP, k3gp4, {{100, "free"}}, 0},
        {"three boxes below 512 bytes", k3GP, k3gp4, {{100, "moov"}, {8, "free"}, {100, "mdat"}}, 0},
        {"first box of another type", k3GP, k3gp4, {{3000, "skip"}, {8, "free"}}, 0},
        {"uuid is no m4a box", kM4A, kM4a, {{3000, "uuid"}}, 0},
        {"m4a", kM4A, kM4a, {{2000, "mdat"}, {600, "moov"}}, 32 + 2600},
        {"the other video brand", kMP4, kMsnv, {{800, "uuid"}}, 20 + 800},
        {"ffmpeg's video box", kMP4, kFfmpegMp4, {{8, "free"}, {3000, "mdat"}, {800, "moov"}}, 28 + 8 + 3000 + 800},
        {"ffmpeg's audio box, movie first", kM4A, kFfmpegM4a, {{700, "moov"}, {8, "free"}, {2000, "mdat"}},
         28 + 700 + 8 + 2000},
        {"ffmpeg's 3GP box", k3GP, kFfmpeg3gp, {{8, "free"}, {6000, "mdat"}, {700, "moov"}}, 28 + 8 + 6000 + 700},
        {"a brand box without a movie box", kMP4, kFfmpegMp4, {{8, "free"}, {3000, "mdat"}}, 0},
        {"an audio brand is no video file", kMP4, kFfmpegM4a, {{700, "moov"}, {2000, "mdat"}}, 0},
        {"a video brand is no audio file", kM4A, kFfmpegMp4, {{700, "moov"}, {2000, "mdat"}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk(64);
        disk.Put(5 * 512, c.head);
        PutBoxes(disk, 5 * 512 + c.head.size(), c.boxes);
        EXPECT_EQ(disk.Scan(c.type), (c.size != 0 ? Hits{{5, c.size}} : Hits{}));
    }
}

TEST(KIsoMediaFileType, WalkedFilesKeepTheirWholeSizeAboveTheMaximum)
{
    // moov, mdat and free add up past 0x7FFFFFFF; the sizes are unsigned, so none of them walks backwards.
    Disk disk(64);
    disk.Put(0, k3gp4);
    disk.Put(20, Box(0x1000, "moov"));
    disk.Put(20 + 0x1000, Box(0xFFFFFF00u, "mdat"));
    const uint64_t free = 20 + 0x1000 + 0xFFFFFF00ull;
    // The third header lies 4 GiB in: a volume that reads on past the bytes serves it as zeros, which are no box,
    // so the file ends after its two boxes.
    EXPECT_EQ(disk.Scan(k3GP, 512, true), (Hits{{0, free}}));

    // A volume that holds the third header: a custom one serving "free" headers at that offset.
    class KFarVolume : public testsupport::FakeVolumeIO {
    public:
        KFarVolume(std::vector<uint8_t> bytes, uint64_t far) : FakeVolumeIO(std::move(bytes)), m_Far(far) {}
        uint32_t ReadSectors(uint64_t first, void* buffer, uint32_t count) override
        {
            const uint32_t code = FakeVolumeIO::ReadSectors(first, buffer, count);
            const uint64_t sector = m_Far / 512;
            if (code == 0 && sector >= first && sector < first + count) {
                auto* at = static_cast<uint8_t*>(buffer) + (sector - first) * 512 + m_Far % 512;
                const std::string box = Box(0x20000, "free");
                std::memcpy(at, box.data(), 8);
            }
            return code;
        }

    private:
        uint64_t m_Far;
    };
    disk.Pad();
    KFarVolume volume(disk.data, free);
    volume.SetTotalSectors(UINT64_MAX / 2);
    TypePtr type = Make(k3GP);
    const Hits hits = Pairs(testsupport::ScanVolumeWithType(*type, volume, 64, 512));
    EXPECT_EQ(hits, (Hits{{0, free + 0x20000}}));
}

TEST(KIsoMediaFileType, SixtyFourBitSizesAndBoxesThatRunToTheEnd)
{
    // A media-data box with its size in 64 bits (size field 1), then the movie box.
    Disk wide(64);
    wide.Put(2 * 512, kFfmpegMp4);
    std::string large = Box(1, "mdat");
    const std::vector<uint8_t> size64 = {0, 0, 0, 0, 0, 0, 0x10, 0};   // 4096
    large.append(size64.begin(), size64.end());
    wide.Put(2 * 512 + 28, large);
    wide.Put(2 * 512 + 28 + 4096, Box(600, "moov"));
    EXPECT_EQ(wide.Scan(kMP4), (Hits{{2, 28 + 4096 + 600}}));

    // Size field 0: the media data runs to the volume's end, which is taken only after the movie box.
    Disk last(100);
    last.tail = 0;
    last.Put(10 * 512, kFfmpegMp4);
    PutBoxes(last, 10 * 512 + 28, {{600, "moov"}, {0, "mdat"}});
    EXPECT_EQ(last.Scan(kMP4, 64), (Hits{{10, 90 * 512}}));
    Disk first(100);
    first.tail = 0;
    first.Put(10 * 512, kFfmpegMp4);
    PutBoxes(first, 10 * 512 + 28, {{0, "mdat"}});
    first.Put(20 * 512, Box(600, "moov"));
    EXPECT_EQ(first.Scan(kMP4, 64), Hits{});
}

TEST(KIsoMediaFileType, SizesAreCutWhereTheVolumeEnds)
{
    // A 3gp on a 100-sector volume claims a 2 GiB mdat: the file ends with the volume.
    Disk disk(100);
    disk.tail = 0;
    disk.Put(30 * 512, k3gp4);
    PutBoxes(disk, 30 * 512 + 20, {{1000, "moov"}, {8, "free"}, {0x80000000u, "mdat"}});
    EXPECT_EQ(disk.Scan(k3GP, 64), (Hits{{30, 70 * 512}}));
    // The same for a movie that ends in a box larger than the rest of the volume.
    Disk movie(100);
    movie.tail = 0;
    PutBoxes(movie, 20 * 512, {{20, "ftyp"}, {8, "wide"}, {0x10000000u, "mdat"}});
    movie.Put(20 * 512 + 8, std::string("qt  "));
    EXPECT_EQ(movie.Scan(kMOV, 64), (Hits{{20, 80 * 512}}));
    // After its movie and media, a box that would run past the volume's end is no part of the movie.
    Disk trailing(100);
    trailing.tail = 0;
    PutBoxes(trailing, 10 * 512, {{900, "moov"}, {5000, "mdat"}, {0x10000000u, "free"}});
    EXPECT_EQ(trailing.Scan(kMOV, 64), (Hits{{10, 5900}}));
    // A file that ends before the volume does keeps its size.
    Disk fits(100);
    fits.tail = 0;
    PutBoxes(fits, 10 * 512, {{20, "ftyp"}, {8, "wide"}, {30000, "mdat"}});
    fits.Put(10 * 512 + 8, std::string("qt  "));
    EXPECT_EQ(fits.Scan(kMOV, 64), (Hits{{10, 30028}}));
}

TEST(KMOVFileType, FirstBoxAndWalk)
{
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, const char*>> boxes;
        const char* brand;   // written at offset 8
        uint64_t size;
    };
    const Case cases[] = {
        {"movie box first", {{900, "moov"}, {8, "free"}, {5000, "mdat"}}, nullptr, 5908},
        {"QuickTime brand", {{20, "ftyp"}, {8, "wide"}, {4000, "mdat"}, {700, "moov"}}, "qt  ", 4728},
        {"another brand", {{20, "ftyp"}, {8, "wide"}, {4000, "mdat"}}, "isom", 0},
        {"preview first", {{600, "pnot"}, {2000, "PICT"}}, nullptr, 2600},
        {"second box 4 bytes long", {{700, "moov"}, {4, "free"}, {5000, "mdat"}}, nullptr, 700},
        {"first box below 512 bytes, second too short", {{300, "moov"}, {4, "free"}}, nullptr, 0},
        {"first box of 7 bytes", {{7, "moov"}}, nullptr, 0},
        {"first box above 1 GiB", {{0x40000001, "moov"}}, nullptr, 0},
        {"a box of another type ends the walk", {{600, "wide"}, {5000, "mdat"}, {900, "abcd"}}, nullptr, 5600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk(64);
        PutBoxes(disk, 2 * 512, c.boxes);
        if (c.brand != nullptr)
            disk.Put(2 * 512 + 8, std::string(c.brand));
        EXPECT_EQ(disk.Scan(kMOV, 512, true), (c.size != 0 ? Hits{{2, c.size}} : Hits{}));
    }
}

TEST(KMOVFileType, WalkEndsAtTheMaximumAndAtAFailedRead)
{
    // A volume of nothing but 8-byte free boxes: the walk stops at the type's maximum, not at the volume's end.
    Disk boxes(2048);
    boxes.Put(0, Box(16, "moov"));
    for (size_t at = 16; at < boxes.data.size(); at += 8)
        boxes.Put(at, Box(8, "free"));
    TypePtr type = Make(kMOV);
    testsupport::FakeVolumeIO volume(boxes.data);
    type->BeginScan();
    type->SetMaxFileSize(20000);
    const tagRawScanBuffer buffer{0, boxes.data.data(), 1, 512, &volume};
    testsupport::HitList hits;
    type->ScanThisFileType(&buffer, &hits);
    EXPECT_EQ(Pairs(hits.hits), (Hits{{0, 20000}}));
    EXPECT_LE(volume.SectorsRead(), 65u);   // one window and the end check: the walk stopped at the maximum

    // 32 KiB boxes: a box header that cannot be read ends the walk before it; an unreadable sector inside a
    // box's data does not (the walk never reads it).
    Disk disk(1024);
    disk.Put(0, Box(0x8000, "moov"));
    for (size_t at = 0x8000; at < 1024 * 512; at += 0x8000)
        disk.Put(at, Box(0x8000, "mdat"));
    disk.failing = {448};
    EXPECT_EQ(disk.Scan(kMOV, 1), (Hits{{0, 448 * 512}}));
    disk.failing = {400};
    EXPECT_EQ(disk.Scan(kMOV, 1), (Hits{{0, 1024 * 512}}));
}

// ---- MP3 ------------------------------------------------------------------------------------------------------

namespace {

// MPEG-1 layer III frames of 128 kbit/s at 44100 Hz: 417 bytes each.
std::vector<uint8_t> Frames(uint32_t count, uint8_t rateByte = 0x90)
{
    std::vector<uint8_t> out(static_cast<size_t>(count) * 417, 0x55);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* f = out.data() + static_cast<size_t>(i) * 417;
        f[0] = 0xFF;
        f[1] = 0xFB;
        f[2] = rateByte;
        f[3] = 0xC4;
    }
    return out;
}

std::vector<uint8_t> Id3Tagged(size_t firstFrame, uint32_t frames)
{
    std::vector<uint8_t> out(firstFrame, 0);
    std::memcpy(out.data(), "ID3\x04\0\0\0\0\0\x20", 10);
    const std::vector<uint8_t> f = Frames(frames);
    out.insert(out.end(), f.begin(), f.end());
    return out;
}

}  // namespace

TEST(KMP3FileType, FramesCountedAndSized)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        uint64_t size;
    };
    std::vector<uint8_t> badRate = Frames(600);
    badRate[300 * 417 + 2] = 0xF0;   // bit-rate index 15 ends the walk after 300 frames
    std::vector<uint8_t> badLast = Frames(601);
    badLast[600 * 417 + 2] = 0xF0;   // ... after 600 frames, adding nothing
    std::vector<uint8_t> keepsRate = Frames(600);
    keepsRate[10 * 417 + 2] = 0x9C;  // sample-rate index 3: the frame keeps 44100 Hz
    std::vector<uint8_t> otherLayer = Frames(600);
    otherLayer[300 * 417 + 1] = 0xFD;   // a layer II header ends the walk after 300 frames
    std::vector<uint8_t> trailer = Frames(600);
    trailer.resize(trailer.size() + 300, 0);
    std::memcpy(trailer.data() + 600 * 417 + 200, "ID3", 3);
    std::vector<uint8_t> version1 = Frames(600);
    version1.resize(version1.size() + 128, 'x');
    std::memcpy(version1.data() + 600 * 417, "TAG", 3);
    std::vector<uint8_t> info = Frames(20);
    std::memcpy(info.data() + 36, "Info", 4);
    // MPEG-2 layer III at 64 kbit/s and 22050 Hz: 576 samples, 208 bytes a frame.
    std::vector<uint8_t> mpeg2(600 * 208, 0x55);
    for (size_t i = 0; i < 600; ++i) {
        const uint8_t header[] = {0xFF, 0xF3, 0x80, 0xC4};
        std::memcpy(mpeg2.data() + i * 208, header, 4);
    }
    // A first frame whose main data begins in itself (a back pointer of 0 at the side information's start) opens a
    // stream, as an encoder writes a file without tag or info frame: 16 frames do then. The pointer has 9 bits in
    // MPEG-1 and follows a checksum when the header says there is one; it has 8 bits in MPEG-2.
    auto opening = [](std::vector<uint8_t> file, std::initializer_list<std::pair<size_t, uint8_t>> bytes) {
        for (const auto& [at, value] : bytes)
            file[at] = value;
        return file;
    };
    std::vector<uint8_t> checksummed = Frames(20);
    for (size_t i = 0; i < 20; ++i)
        checksummed[i * 417 + 1] = 0xFA;
    std::vector<uint8_t> shortMpeg2(mpeg2.begin(), mpeg2.begin() + 20 * 208);
    std::vector<uint8_t> layer2 = Id3Tagged(42, 600);
    for (size_t i = 0; i < 600; ++i)
        layer2[42 + i * 417 + 1] = 0xFD;   // MPEG-1 layer II, 128 kbit/s at 44100 Hz: 417 bytes too
    const Case cases[] = {
        {"511 frames", Frames(511), 0},
        {"512 frames", Frames(512), 512 * 417},
        {"20000 frames", Frames(20000), 20000 * 417},
        {"no frame limit below the type's maximum", Frames(30100), 30100 * 417},
        {"bad bit rate", badRate, 0},
        {"bad bit rate after 600 frames", badLast, 600 * 417},
        {"a frame without a sample rate keeps the last", keepsRate, 600 * 417},
        {"a frame of another layer ends the file", otherLayer, 0},
        {"an ID3 tag further on belongs to another file", trailer, 600 * 417},
        {"an ID3 version 1 tag right after the frames", version1, 600 * 417 + 128},
        {"an info frame marks a short file", info, 20 * 417},
        {"a short file without a mark", Frames(20), 0},
        {"a short file that opens a stream", opening(Frames(20), {{4, 0}, {5, 0}}), 20 * 417},
        {"15 frames that open a stream", opening(Frames(15), {{4, 0}, {5, 0}}), 0},
        {"a back pointer of 1 in its ninth bit", opening(Frames(20), {{4, 0}, {5, 0x80}}), 0},
        {"a checksum before a pointer of 0", opening(checksummed, {{6, 0}, {7, 0}}), 20 * 417},
        {"a checksum of 0 before a pointer that is not", opening(checksummed, {{4, 0}, {5, 0}}), 0},
        {"MPEG-2: the pointer's 8 bits", opening(shortMpeg2, {{4, 0}}), 20 * 208},
        {"MPEG-2: the next bit is not the pointer's", opening(shortMpeg2, {{4, 0}, {5, 0x80}}), 20 * 208},
        {"MPEG-2: a pointer that is not 0", opening(shortMpeg2, {{4, 1}}), 0},
        {"MPEG-2", mpeg2, 600 * 208},
        {"ID3-tagged, padding up to the first frame at 128", Id3Tagged(128, 600), 128 + 600 * 417},
        {"ID3-tagged, first frame at 300", Id3Tagged(300, 600), 300 + 600 * 417},
        {"ID3-tagged, 16 frames", Id3Tagged(42, 16), 42 + 16 * 417},
        {"ID3-tagged, 15 frames", Id3Tagged(42, 15), 0},
        {"ID3-tagged layer II frames are no MP3", layer2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk(8);
        disk.Put(512, c.file);
        disk.Put(disk.data.size() + 8192, std::vector<uint8_t>(70000, 0));
        EXPECT_EQ(disk.Scan(kMP3), (c.size != 0 ? Hits{{1, c.size}} : Hits{}));
    }
}

TEST(KMP3FileType, TheLastFileReportedLastsOnlyForItsPass)
{
    // Frame 512 of a file of 1100 frames begins sector 417: it lies inside the file reported, and starts nothing
    // (walked from there, its 588 frames would make a file of their own).
    Disk disk(4);
    disk.Put(0, Frames(1100));
    disk.Put(disk.data.size() + 70000, std::vector<uint8_t>(1, 0));
    TypePtr type = Make(kMP3);
    EXPECT_EQ(disk.Scan(*type), (Hits{{0, 1100 * 417}}));

    // In a new pass, a volume whose file starts at sector 40 is scanned afresh: nothing of the last pass is kept,
    // by this object or another.
    Disk later(4);
    later.Put(40 * 512, Frames(1000));
    later.Put(later.data.size() + 70000, std::vector<uint8_t>(1, 0));
    EXPECT_EQ(later.Scan(*type), (Hits{{40, 1000 * 417}}));
    EXPECT_EQ(later.Scan(kMP3), (Hits{{40, 1000 * 417}}));
}

// ---- WAVE, SWF, AVI -------------------------------------------------------------------------------------------

TEST(KWAVFileType, RiffSizePlusItsHeader)
{
    struct Case {
        uint32_t riffSize;
        const char* fmt;
        int32_t bytesPerSector;
        uint64_t size;
    };
    const Case cases[] = {
        {1000, "fmt ", 512, 1008},
        {247, "fmt ", 512, 0},                  // 255 bytes
        {248, "fmt ", 512, 256},
        {40000000, "fmt ", 512, 40000008},      // above the old 32 MiB maximum
        {0x7FFFFFF8, "fmt ", 512, 0x80000000},  // 2 GiB
        {0xFFFFFFF8, "fmt ", 512, 0x100000000}, // 4 GiB: the RIFF size is unsigned
        {0xFFFFFFFE, "fmt ", 512, 0x100000006},
        {0xFFFFFFFF, "fmt ", 512, 0},           // a writer's mark for a size it could not fill in
        {1000, "JUNK", 512, 0},
        {1000, "fmt ", 17, 1008},
        {1000, "fmt ", 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.riffSize);
        Disk disk(4, c.bytesPerSector);
        disk.Put(static_cast<size_t>(c.bytesPerSector), std::string("RIFF\0\0\0\0WAVE", 12) + c.fmt);
        PutU32LE(disk.data, static_cast<size_t>(c.bytesPerSector) + 4, c.riffSize);
        EXPECT_EQ(disk.Scan(kWAV), (c.size != 0 ? Hits{{1, c.size}} : Hits{}));
    }
}

TEST(KSWFFileType, LengthFromTheHeader)
{
    struct Case {
        const char* magic;
        uint32_t length;
        int32_t bytesPerSector;
        uint64_t size;
    };
    const Case cases[] = {
        {"FWS", 3560, 512, 3560}, {"CWS", 9000, 512, 9000}, {"ZWS", 9000, 512, 0},   {"FWS", 255, 512, 0},
        {"FWS", 0x80000000, 512, 0}, {"FWS", 5000000, 512, 0x200000}, {"FWS", 3560, 9, 3560}, {"FWS", 3560, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.magic);
        Disk disk(4, c.bytesPerSector);
        disk.Put(static_cast<size_t>(2 * c.bytesPerSector), std::string(c.magic) + std::string("\x06\0\0\0\0", 5));
        PutU32LE(disk.data, static_cast<size_t>(2 * c.bytesPerSector) + 4, c.length);
        EXPECT_EQ(disk.Scan(kSWF), (c.size != 0 ? Hits{{2, c.size}} : Hits{}));
    }
}

namespace {

std::vector<uint8_t> RiffHeader(const char* form, uint32_t size)
{
    std::vector<uint8_t> out(16, 0);
    std::memcpy(out.data(), "RIFF", 4);
    PutU32LE(out, 4, size);
    std::memcpy(out.data() + 8, form, 4);
    std::memcpy(out.data() + 12, "LIST", 4);
    return out;
}

}  // namespace

TEST(KAVIFileType, RiffChunksAddUp)
{
    struct Case {
        const char* what;
        uint32_t first;
        std::vector<uint32_t> avix;   // sizes of the AVIX chunks after the first
        uint64_t failing;             // a sector that cannot be read (0: none)
        uint64_t size;
    };
    const Case cases[] = {
        {"one chunk", 5000, {}, 0, 5008},
        {"below 256 bytes", 200, {}, 0, 0},
        {"OpenDML", 5000, {3000, 7000}, 0, 5008 + 3008 + 7008},
        {"a failed read ends the walk", 5000, {3000, 7000}, 10, 5008},
        {"an unreadable sector inside a chunk does not", 5000, {3000, 7000}, 14, 5008 + 3008 + 7008},
        {"first chunk above 1 GiB", 0x7FFFFFF0, {}, 0, 0x40000000},
        {"first chunk size wraps", 0xFFFFFFF8, {}, 0, 0x40000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk(64);
        disk.Put(512, RiffHeader("AVI ", c.first));
        size_t at = 512 + static_cast<size_t>(c.first) + 8;
        for (uint32_t size : c.avix) {
            if (at > disk.data.size())
                break;
            std::vector<uint8_t> chunk = RiffHeader("AVIX", size);
            disk.Put(at, chunk);
            at += size + 8;
        }
        if (c.failing != 0)
            disk.failing = {c.failing};
        EXPECT_EQ(disk.Scan(kAVI, 1, true), (c.size != 0 ? Hits{{1, c.size}} : Hits{}));
    }
}

TEST(KAVIFileType, WalkEndsAt128GiB)
{
    // After a first chunk of 504 bytes, every sector of this volume begins an AVIX chunk of almost 4 GiB.
    class KAvixVolume : public testsupport::FakeVolumeIO {
    public:
        KAvixVolume() : FakeVolumeIO(std::vector<uint8_t>(512, 0)) { SetTotalSectors(UINT64_MAX / 2); }
        uint32_t ReadSectors(uint64_t first, void* buffer, uint32_t count) override
        {
            ++calls;
            auto* out = static_cast<uint8_t*>(buffer);
            std::memset(out, 0, static_cast<size_t>(count) * 512);
            const std::vector<uint8_t> chunk = RiffHeader("AVIX", 0xFFFFFDF8u);
            for (uint32_t i = 0; i < count; ++i)
                std::memcpy(out + static_cast<size_t>(i) * 512, chunk.data(), chunk.size());
            (void)first;
            return 0;
        }
        int calls = 0;
    };
    KAvixVolume volume;
    std::vector<uint8_t> sector = RiffHeader("AVI ", 504);
    sector.resize(512, 0);
    const tagRawScanBuffer buffer{0, sector.data(), 1, 512, &volume};
    TypePtr type = Make(kAVI);
    testsupport::HitList hits;
    type->ScanThisFileType(&buffer, &hits);
    EXPECT_EQ(Pairs(hits.hits), (Hits{{0, 0x2000000000}}));
    EXPECT_EQ(volume.calls, 33);   // 512 + 33 chunks of 0xFFFFFE00 bytes pass 128 GiB

    // A lower maximum ends the walk as soon as the size reaches it.
    volume.calls = 0;
    hits.Clear();
    type->BeginScan();
    type->SetMaxFileSize(0x100000000);
    type->ScanThisFileType(&buffer, &hits);
    EXPECT_EQ(Pairs(hits.hits), (Hits{{0, 0x100000000}}));
    EXPECT_EQ(volume.calls, 1);   // the first AVIX chunk brings it to 4 GiB
}

// ---- HTML -----------------------------------------------------------------------------------------------------

namespace {

std::string Utf16(const std::string& text)
{
    std::string out;
    for (char c : text) {
        out += c;
        out += '\0';
    }
    return out;
}

std::string Filler(size_t n)
{
    std::string out;
    while (out.size() < n)
        out += "<P>the pages of a lost folder</P>\r\n";
    out.resize(n, ' ');
    return out;
}

}  // namespace

TEST(KHTMLFileType, HeaderAndTheClosingTagInItsFirstUnits)
{
    const std::string start = "<HTML><BODY>";
    struct Case {
        const char* what;
        std::string page;
        uint64_t size;
    };
    const Case cases[] = {
        {"closing tag ends at 2998", start + Filler(2998 - 7 - start.size()) + "</html>\r\n", 3000},
        {"doctype after blank lines", "\r\n\t <!doctype html>" + Filler(1000) + "</HTML>", 1000 + 19 + 7},
        {"127 blanks", std::string(127, ' ') + start + Filler(600) + "</HTML>", 127 + 12 + 600 + 7},
        {"a line feed after the closing tag", start + Filler(600) + "</HTML>\n", 12 + 600 + 8},
        {"closing tag in mixed case", start + Filler(600) + "</hTmL>", 12 + 600 + 7},
        // Bytes that differ from the tag's only in the bit that tells the case of a letter.
        {"look-alikes of the closing tag",
         start + Filler(600) + "<\x0FHTML>\x1C/HTML></HTML\x1E" + Filler(100) + "</HTML>", 12 + 600 + 21 + 100 + 7},
        {"128 blanks", std::string(128, ' ') + start + Filler(600) + "</HTML>", 0},
        {"a < inside the first tag", "<HTML <BODY>" + Filler(600) + "</HTML>", 0},
        {"first tag not closed below 2048", "<HTML " + std::string(2100, 'x') + "></HTML>", 0},
        {"closing tag found, page below 256 bytes", start + "</HTML>", 0},
        {"another start", "<HEAD>" + Filler(600) + "</HTML>", 0},
        {"UTF-16 doctype", "\xFF\xFE" + Utf16("<!DOCTYPE HTML PUBLIC>" + Filler(500) + "</html>"),
         2 + 2 * (22 + 500 + 7)},
        {"UTF-16, then CR LF", "\xFF\xFE" + Utf16("<HTML>" + Filler(500) + "</HTML>\r\n"), 2 + 2 * (6 + 500 + 9)},
        // The tag's bytes, one byte off the units: not a tag.
        {"UTF-16, a tag between units",
         "\xFF\xFE" + Utf16("<HTML>" + Filler(500)) + std::string("\x01<\0/\0H\0T\0M\0L\0>\0\0", 16) +
             Utf16(Filler(50) + "</HTML>"),
         2 + 2 * (6 + 500) + 16 + 2 * (50 + 7)},
        {"UTF-16 doctype of another document", "\xFF\xFE" + Utf16("<!DOCTYPE XHTML>" + Filler(500) + "</HTML>"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk(32);
        disk.Put(4 * 512, c.page);
        EXPECT_EQ(disk.Scan(kHTML), (c.size != 0 ? Hits{{4, c.size}} : Hits{}));
    }
}

TEST(KHTMLFileType, ClosingTagPastTheFirstUnitsEndsTheFile)
{
    // Each page starts at sector 2 and is long; `tag` is where its "</HTML>" begins (bytes from the start), and
    // CR LF follows it: the page ends 9 units after the tag's start.
    struct Case {
        const char* what;
        bool wide;
        size_t tag;
        uint32_t chunk;
    };
    const Case cases[] = {
        {"8-bit, inside a sector", false, 6000, 512},
        {"8-bit, ending a sector exactly", false, 12 * 512 - 7, 512},
        {"8-bit, ending a buffer exactly", false, 12 * 512 - 7, 7},   // buffers start at 7, 14, ...
        {"8-bit, across two sectors", false, 12 * 512 - 3, 512},
        {"8-bit, across two buffers", false, 12 * 512 - 3, 7},
        // The page opens with a buffer and ends in the second sector of a later one, read into the same memory.
        {"8-bit, in a later buffer", false, 9 * 512 + 100, 2},
        {"UTF-16, in a sector that does not begin with FF FE", true, 12000, 512},
        {"UTF-16, across two buffers", true, 24 * 512 - 6, 13},   // buffers start at 13, 26, ...
        {"UTF-16, ending a buffer exactly", true, 24 * 512 - 14, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk(64);
        const size_t unit = c.wide ? 2 : 1;
        const std::string head = "<HTML><BODY>";
        std::string text = head + Filler((c.tag - (c.wide ? 2 : 0)) / unit - head.size()) + "</HTML>\r\n";
        disk.Put(2 * 512, c.wide ? "\xFF\xFE" + Utf16(text) : text);
        EXPECT_EQ(disk.Scan(kHTML, c.chunk), (Hits{{2, c.tag + (c.wide ? 18 : 9)}}));
    }
}

TEST(KHTMLFileType, ClosingTagPastTheFirstUnitsInEitherCase)
{
    // Tags that share all but one unit with the closing tag come first; the page ends at the closing tag, whatever
    // the case of its letters.
    for (const bool wide : {false, true}) {
        for (const char* tag : {"</html>", "</HtMl>", "</htmL>"}) {
            SCOPED_TRACE(std::string(tag) + (wide ? ", UTF-16" : ""));
            const std::string text =
                "<HTML><BODY>" + Filler(6000) + "</htmi></xtml></h\x0Dml><\x0Fhtml>" + Filler(100) + tag + "\r\n";
            Disk disk(64);
            disk.Put(2 * 512, wide ? "\xFF\xFE" + Utf16(text) : text);
            const uint64_t units = 12 + 6000 + 28 + 100 + 9;
            EXPECT_EQ(disk.Scan(kHTML), (Hits{{2, wide ? 2 + 2 * units : units}}));
        }
    }
}

TEST(KHTMLFileType, NeedsRoomForItsLongestHeader)
{
    for (int32_t bytes : {283, 284}) {
        Disk disk(40, bytes);
        disk.Put(static_cast<size_t>(bytes), "<HTML>" + Filler(600) + "</HTML>");
        EXPECT_EQ(disk.Scan(kHTML), (bytes == 284 ? Hits{{1, 613}} : Hits{})) << bytes;
    }
}

// ---- XML ------------------------------------------------------------------------------------------------------

TEST(KXMLFileType, PrologRootAndClosingTag)
{
    const std::string decl = "<?xml version=\"1.0\"?>\r\n";
    struct Case {
        const char* what;
        std::string doc;
        uint64_t size;
    };
    const std::string books = Filler(700);
    const Case cases[] = {
        {"root named catalog", decl + "<catalog>" + books + "</catalog>", decl.size() + 9 + books.size() + 10},
        {"then CR LF", decl + "<catalog>" + books + "</catalog>\r\n", decl.size() + 9 + books.size() + 12},
        {"root with attributes", decl + "<notes id=\"1\">" + books + "</notes>", decl.size() + 14 + 700 + 8},
        {"attributes on the next line", decl + "<notes\n  id=\"1\">" + books + "</notes>\n",
         decl.size() + 16 + 700 + 9},
        {"a processing instruction, a comment and a doctype first",
         decl + "<?xml-stylesheet href=\"a.xsl\"?>\n<!-- <fake> -->\n<!DOCTYPE notes [\n<!ENTITY e \"<x>\">\n]>\n" +
             "<notes>" + books + "</notes>\n",
         decl.size() + 31 + 16 + 40 + 7 + 700 + 9},
        {"version 1.1", "<?xml version=\"1.1\"?>\r\n<catalog>" + books + "</catalog>", 0},
        {"single quotes", "<?xml version='1.0'?>\r\n<catalog>" + books + "</catalog>", 0},
        {"a < inside the declaration", "<?xml version=\"1.0\" <?>\r\n<catalog>" + books + "</catalog>", 0},
        {"a < in the root's name", decl + "<cat<alog>" + books + "</cat<alog>", 0},
        {"UTF-16", "\xFF\xFE" + Utf16(decl + "<catalog>" + books + "</catalog>"),
         2 + 2 * (decl.size() + 9 + 700 + 10)},
        {"UTF-16, a comment first, then LF",
         "\xFF\xFE" + Utf16(decl + "<!--c-->" + "<catalog>" + books + "</catalog>\n"),
         2 + 2 * (decl.size() + 8 + 9 + 700 + 11)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk(32);
        disk.Put(4 * 512, c.doc);
        EXPECT_EQ(disk.Scan(kXML), (c.size != 0 ? Hits{{4, c.size}} : Hits{}));
    }
}

TEST(KXMLFileType, ClosingTagKeepsItsFormAndLength)
{
    // A UTF-16 root name of 252 units: its closing tag is 255 units, 510 bytes, found in a later sector.
    const std::string decl = "<?xml version=\"1.0\"?>";
    const std::string name(252, 'n');
    Disk wide(64);
    const std::string doc = decl + "<" + name + ">" + Filler(6000) + "</" + name + ">";
    wide.Put(0, "\xFF\xFE" + Utf16(doc));
    EXPECT_EQ(wide.Scan(kXML), (Hits{{0, 2 + 2 * doc.size()}}));

    // A name of 253 units is refused.
    Disk longer(64);
    const std::string name253(253, 'n');
    longer.Put(0, decl + "<" + name253 + ">" + Filler(600) + "</" + name253 + ">");
    EXPECT_EQ(longer.Scan(kXML), Hits{});

    // An 8-bit document whose later sectors begin with FF FE: its closing tag is still looked for in 8 bits.
    Disk narrow(64);
    narrow.Put(0, decl + "<root>" + Filler(9000) + "</root>");
    for (int s = 10; s < 18; ++s)
        narrow.Put(static_cast<size_t>(s) * 512, std::string("\xFF\xFE", 2));
    EXPECT_EQ(narrow.Scan(kXML), (Hits{{0, decl.size() + 6 + 9000 + 7}}));

    // Closing tags split across sectors and buffers, in both forms.
    for (bool isWide : {false, true}) {
        for (uint32_t chunk : {512u, 9u}) {   // with 9, sector 18 begins a buffer
            SCOPED_TRACE(chunk);
            Disk split(64);
            const size_t tagAt = 18 * 512 - 9;   // "</archive>" begins 9 or 10 bytes before sector 18
            std::string text = decl + "<archive>";
            const size_t unit = isWide ? 2 : 1;
            text += Filler((tagAt - (isWide ? 2 : 0)) / unit - text.size()) + "</archive>";
            split.Put(0, isWide ? "\xFF\xFE" + Utf16(text) : text);
            EXPECT_EQ(split.Scan(kXML, chunk), (Hits{{0, isWide ? 2 + 2 * text.size() : text.size()}})) << isWide;
        }
    }
}

TEST(KXMLFileType, AHeaderInsideAnOpenFileIsStillSeen)
{
    // The first document never closes; the sectors after its first are passed over quickly while it is open, but
    // the next document's header, 20 sectors on in the same buffer, ends it there and opens its own file.
    const std::string decl = "<?xml version=\"1.0\"?>";
    Disk disk(64);
    disk.Put(0, decl + "<open>" + Filler(9000));
    disk.Put(20 * 512, decl + "<second>" + Filler(5000) + "</second>");
    const uint64_t secondEnd = decl.size() + 8 + 5000 + 9;   // past its closing tag, which lies in sector 29
    EXPECT_EQ(disk.Scan(kXML), (Hits{{0, 20 * 512}, {20, secondEnd}}));
}

TEST(KXMLFileType, NeedsRoomForItsLongestHeader)
{
    for (int32_t bytes : {293, 294}) {
        Disk disk(40, bytes);
        disk.Put(static_cast<size_t>(bytes), "<?xml version=\"1.0\"?><a>" + Filler(600) + "</a>");
        EXPECT_EQ(disk.Scan(kXML), (bytes == 294 ? Hits{{1, 24 + 600 + 4}} : Hits{})) << bytes;
    }
}

// ---- Text -----------------------------------------------------------------------------------------------------

TEST(KTXTFileType, RunsOfTextBytes)
{
    struct Case {
        const char* what;
        size_t run;      // text bytes from the start of sector 2
        uint8_t after;   // the byte after the run
        uint64_t size;
    };
    const Case cases[] = {
        {"a sector of text, then a sector that begins with 0", 512, 0x00, 512},
        {"200 bytes", 200, 0x00, 0},
        {"100000 bytes, above the old 64 KiB maximum", 100000, 0x80, 100000},
        {"ends inside a sector at a byte above 0x7F", 700, 0xE9, 700},
        {"ends at a control byte", 300, 0x01, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32_t chunk : {512u, 3u}) {
            Disk disk(2);
            std::string text(c.run, 'a');
            for (size_t i = 70; i < text.size(); i += 71)
                text[i] = i % 2 ? '\n' : '\t';
            disk.Put(2 * 512, text + static_cast<char>(c.after));
            disk.Put(disk.data.size() + 1024, std::string(1, '\0'));
            EXPECT_EQ(disk.Scan(kTXT, chunk), (c.size != 0 ? Hits{{2, c.size}} : Hits{})) << chunk;
        }
    }
}

TEST(KTXTFileType, WholeUtf8SequencesAreText)
{
    const std::string e9 = "\xC3\xA9";              // U+00E9
    const std::string euro = "\xE2\x82\xAC";         // U+20AC
    const std::string note = "\xF0\x9D\x84\x9E";    // U+1D11E
    struct Case {
        const char* what;
        std::string text;   // from the start of sector 2, then zeros
        uint64_t size;
        uint64_t next = 0;  // the size of a file that sector 3 begins
    };
    const std::string line(300, 'a');
    const Case cases[] = {
        {"two-, three- and four-byte sequences", line + e9 + euro + note + line, 600 + 9},
        {"a byte-order mark opens a file", "\xEF\xBB\xBF" + line, 303},
        {"a sequence across the sector's end", std::string(511, 'b') + euro + line, 511 + 3 + 300},
        {"a lead byte that ends the sector, then no continuation: the next sector begins a file",
         std::string(511, 'b') + "\xE2" + line, 511, 300},
        {"a sector inside a file that begins with a sequence", std::string(512, 'b') + euro + line, 512 + 3 + 300},
        {"an overlong form is no text", line + "\xC0\xAF" + line, 300},
        {"a surrogate is no text", line + "\xED\xA0\x80" + line, 300},
        {"a sequence cut short", line + "\xE2\x82" + "x" + line, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32_t chunk : {512u, 3u}) {
            Disk disk(2);
            disk.Put(2 * 512, c.text);
            disk.Put(disk.data.size() + 1024, std::string(1, '\0'));
            EXPECT_EQ(disk.Scan(kTXT, chunk), (c.next != 0 ? Hits{{2, c.size}, {3, c.next}} : Hits{{2, c.size}}))
                << chunk;
        }
    }
}

TEST(KTXTFileType, SizesCountSkippedChunks)
{
    // Text from sector 0 to the middle of sector 9; the pass cannot read sectors 3 to 5: the file still spans them.
    Disk disk(12);
    disk.Put(0, std::string(9 * 512 + 100, 'x'));
    disk.failing = {4};
    EXPECT_EQ(disk.Scan(kTXT, 3), (Hits{{0, 9 * 512 + 100}}));
    // Text up to the unreadable sectors 6 to 8, then a sector that begins with 0: the file ends where that sector
    // begins, as it would had the chunk been text.
    Disk up(12);
    up.Put(0, std::string(9 * 512, 'x'));
    up.failing = {7};
    EXPECT_EQ(up.Scan(kTXT, 3), (Hits{{0, 9 * 512}}));
}

// ---- Bookmark files -------------------------------------------------------------------------------------------

namespace {

std::string Bookmarks(size_t length)
{
    std::string text = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>Bookmarks</TITLE>\n<DL><p>\n    <DL><p>\n";
    int n = 0;
    while (text.size() < length)
        text += "        <DT><A HREF=\"https://example.org/" + std::to_string(n++) + "\">Page</A>\n";
    return text + "    </DL><p>\n";
}

}  // namespace

TEST(KBookmarkFileType, EndsWhereTextStops)
{
    struct Case {
        const char* what;
        std::string file;
        size_t endAt;      // where the last "</DL><p>" begins (0: at the end of the text as built)
        uint32_t chunk;
        bool found;
    };
    const Case cases[] = {
        {"10 KiB", Bookmarks(10 * 1024), 0, 512, false},
        {"20 KiB", Bookmarks(20 * 1024), 0, 512, true},
        {"across two sectors", Bookmarks(18 * 1024), 40 * 512 - 5, 512, true},
        {"across two buffers", Bookmarks(18 * 1024), 40 * 512 - 5, 41, true},   // the file starts at sector 1
        {"its trailing bytes in the next buffer", Bookmarks(18 * 1024), 40 * 512 - 9, 41, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disk disk(80);
        std::string text = c.file;
        if (c.endAt != 0)
            text += std::string(c.endAt - text.size(), ' ');
        const size_t end = text.size() + 9;   // the marker and its line end
        text += "</DL><p>\n";
        disk.Put(512, text);
        EXPECT_EQ(disk.Scan(kBookmark, c.chunk), (c.found ? Hits{{1, end}} : Hits{}));
    }
}

TEST(TextTypes, TellTheProgramThatTheyFindText)
{
    // The types that find text say so through QueryInfo id 1, plain text as the one that finds any run of it; no
    // other type of the plug-in does.
    const int32_t count = KRawFileTypeFactory::Instance().GetCount();
    for (int32_t index = 0; index < count; ++index) {
        TypePtr type = Make(index);
        ASSERT_NE(type, nullptr);
        uint32_t content = 0;
        type->QueryInfo(kRawInfoContent, &content, static_cast<int32_t>(sizeof content));
        const bool text = index == kHTML || index == kXML || index == kTXT || index == kBookmark;
        const uint32_t any = index == kTXT ? kRawContentAnyText : 0u;
        EXPECT_EQ(content, text ? kRawContentText | any : 0u) << index;
    }
}
