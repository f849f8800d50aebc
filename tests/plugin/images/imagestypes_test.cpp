// The image types: header tests, walks and end searches on synthetic files, and the corpus of real images.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imageshelpers.h"
#include "plugin/images/kjpegcamerafiletype.h"
#include "plugin/images/kjpegfiletype.h"
#include "plugin/core/rawbytes.h"

using corpuscheck::Hits;
using corpuscheck::ScanBytes;
using corpuscheck::ScanOptions;
using namespace corpuscheck;  // Bytes and the field writers

namespace {

// Factory indices.
constexpr int32_t kPSD = 33, kPSP = 35, kPCX = 36, kJPEGCamera = 37, kJPEG = 38, kGIF = 39, kWMF = 40, kEMF = 41,
                  kPNG = 42, kBMP = 44, kCUR = 45, kICO = 46;

void Append(Bytes& b, std::initializer_list<uint8_t> bytes)
{
    b.insert(b.end(), bytes);
}

// A baseline JPEG of total bytes whose last two bytes are its end of image: SOI, APP0 with the identifier, DQT,
// SOF0, SOS, entropy-coded filler. The end search starts at 108, just past SOF0.
Bytes Jpeg(const char* identifier, size_t total)
{
    Bytes b;
    b.reserve(total);
    Append(b, {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10});
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(identifier[i]));
    Append(b, {0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00});
    Append(b, {0xFF, 0xDB, 0x00, 0x43, 0x00});
    b.insert(b.end(), 64, 0x01);
    Append(b, {0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x10, 0x03, 0x01, 0x11, 0x00, 0x02, 0x11, 0x00, 0x03,
               0x11, 0x00});
    Append(b, {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00});
    b.resize(total - 2, 0x5A);
    Append(b, {0xFF, 0xD9});
    return b;
}

// A GIF89a of the given height (width 16) with a 2-entry global colour table and one image whose data runs in
// `runs` sub-blocks, sized to total bytes when runs is 0; with or without its trailer.
Bytes Gif(uint16_t height, size_t total, bool trailer = true, int runs = 0)
{
    Bytes b{'G', 'I', 'F', '8', '9', 'a', 16, 0, 0, 0, 0x80, 0, 0};
    PutU16LE(b, 8, height);
    b.insert(b.end(), 6, 0x33);
    Append(b, {0x2C, 0, 0, 0, 0, 16, 0, 0, 0, 0x00, 0x02});
    if (runs > 0) {
        for (int i = 0; i < runs; ++i) {
            b.push_back(4);
            Append(b, {0x44, 0x01, 0x44, 0x01});
        }
    } else {
        // Sub-blocks up to total - 2, then the terminator and the trailer.
        while (b.size() + 2 < total) {
            const size_t n = std::min<size_t>(255, total - 2 - b.size() - 1);
            b.push_back(static_cast<uint8_t>(n));
            b.insert(b.end(), n, 0x44);
        }
    }
    b.push_back(0);
    b.push_back(trailer ? 0x3B : 0x00);
    return b;
}


// A run-length PCX of version 5 with 8 bits per pixel: the header, lines of `planes` planes of `width` bytes each
// (runs of up to 63 bytes, a last byte alone; with `across`, runs that cross lines), and the 769-byte palette when
// asked for.
Bytes Pcx(uint16_t width, uint16_t height, uint8_t planes, bool palette, bool across = false)
{
    Bytes b(128, 0);
    b[0] = 0x0A;
    b[1] = 5;
    b[2] = 1;
    b[3] = 8;
    PutU16LE(b, 8, width - 1u);
    PutU16LE(b, 10, height - 1u);
    b[65] = planes;
    PutU16LE(b, 66, width);
    auto encode = [&b](size_t bytes, uint8_t value) {
        for (; bytes >= 63; bytes -= 63)
            Append(b, {0xFF, value});
        if (bytes > 1)
            Append(b, {static_cast<uint8_t>(0xC0 | bytes), value});
        else if (bytes == 1)
            b.push_back(0x21);
    };
    const size_t total = size_t{width} * height * planes;
    if (across) {
        encode(total, 0x77);
    } else {
        for (size_t line = 0; line < size_t{height} * planes; ++line)
            encode(width, static_cast<uint8_t>(line));
    }
    if (palette) {
        b.push_back(0x0C);
        b.insert(b.end(), 768, 0xFC);
    }
    return b;
}

// Runs a type over a volume whose last sector is the file's last, or in which the sector after the file's last
// cannot be read, as a scan pass does (buffers of 8 sectors, a buffer that cannot be read passed over; the file
// ends with a buffer). Hits are given from the file's first sector.
Hits ScanPlaced(int32_t type, const Bytes& file, bool failingAfter)
{
    const uint64_t sectors = (file.size() + 511) / 512;
    const uint64_t first = 200 - sectors;
    const uint64_t total = failingAfter ? 240 : 200;
    Bytes bytes(total * 512, 0x20);
    std::copy(file.begin(), file.end(), bytes.begin() + static_cast<long>(first * 512));
    testsupport::FakeVolumeIO volume(bytes, 512);
    if (failingAfter)
        volume.FailSector(200);
    IRawFileType* scanner = KRawFileTypeFactory::Instance().GetAt(type);
    const std::vector<tagRawFileHit> hits = testsupport::ScanVolumeWithType(*scanner, volume, total, 512, 8);
    scanner->Release();
    Hits out;
    for (const tagRawFileHit& hit : hits)
        out.emplace_back(hit.u64FirstSector - first, hit.u64Size);
    return out;
}

}  // namespace

TEST(ImageTypes, SectorsSmallerThanTheHeaderAreNotLookedAt)
{
    const corpuscheck::MinimumCase cases[] = {
        {kJPEG, "jpeg-baseline.jpg", 10, 0},  {kJPEGCamera, "camera-exif.jpg", 10, 0},
        {kGIF, "gif-87a.gif", 7, 0},          {kPNG, "png-plain.png", 9, 0},
        {kBMP, "bmp-v3.bmp", 18, 3654},       {kWMF, "wmf-1000-words.wmf", 33, 2022},
        {kEMF, "emf-polyline.emf", 89, 476},  {kPCX, "pcx-palette.pcx", 128, 0},
        {kPSD, "psd-rle.psd", 4, 0},          {kPSP, "psp-three-blocks.pspimage", 33, 0},
        {kCUR, "cur-arrow.cur", 18, 4286},    {kICO, "ico-single.ico", 512, 4286},
    };
    for (const corpuscheck::MinimumCase& c : cases)
        corpuscheck::CheckMinimumSectorSize("images", c);
}

TEST(JpegTypes, HeaderTestsTellTheIdentifierInAnyCase)
{
    struct Case {
        const char* identifier;
        bool jpeg;
        bool camera;
    };
    const Case cases[] = {
        {"JFIF", true, false}, {"jfif", true, false}, {"Exif", false, true}, {"EXIF", false, true}, {"JFXX", false, false},
    };
    KJPEGFileType jpeg;
    KJPEGCameraFileType camera;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        const Bytes b = Jpeg(c.identifier, 600);
        EXPECT_EQ(jpeg.IsMyFormat(b.data(), 10, 0) != 0, c.jpeg);
        EXPECT_EQ(camera.IsMyFormat(b.data(), 10, 0) != 0, c.camera);
        EXPECT_EQ(jpeg.IsMyFormat(b.data(), 9, 0), 0);  // the identifier does not fit
        EXPECT_EQ(ScanBytes(kJPEG, b), c.jpeg ? (Hits{{0, 600}}) : Hits{});
        EXPECT_EQ(ScanBytes(kJPEGCamera, b), c.camera ? (Hits{{0, 600}}) : Hits{});
    }
}

TEST(JpegTypes, EndOfImageIsFoundWhereverItFallsInTheSearchChunks)
{
    // The search reads 0x7E00-byte chunks from 108: FF at 108 + 0x7E00 - 1 has its D9 in the next chunk.
    const size_t chunkEnd = 108 + KJPEGFileType::kChunk;
    for (size_t ff : {chunkEnd - 4, chunkEnd - 3, chunkEnd - 2, chunkEnd - 1, chunkEnd, chunkEnd + 1, size_t{2000}}) {
        SCOPED_TRACE(ff);
        for (int32_t chunk : {512, 8}) {
            ScanOptions o;
            o.chunk = chunk;
            EXPECT_EQ(ScanBytes(kJPEG, Jpeg("JFIF", ff + 2), o), (Hits{{0, ff + 2}}));
        }
    }
}

TEST(JpegTypes, WalkFailuresGiveNoHit)
{
    ScanOptions small;
    small.max = 1 << 20;
    Bytes noEnd = Jpeg("JFIF", 4000);
    noEnd[3998] = 0x5A;
    // No end within the maximum: the search ends there.
    EXPECT_EQ(ScanBytes(kJPEG, noEnd, small), Hits{});
    EXPECT_EQ(ScanBytes(kJPEG, Jpeg("JFIF", 511)), Hits{});  // below the threshold
    Bytes noMarker = Jpeg("JFIF", 4000);
    noMarker[20] = 0x00;  // DQT does not start with FF
    EXPECT_EQ(ScanBytes(kJPEG, noMarker), Hits{});
    Bytes shortSegment = Jpeg("JFIF", 4000);
    shortSegment[23] = 0x01;  // DQT's length below 2
    shortSegment[22] = 0x00;
    EXPECT_EQ(ScanBytes(kJPEG, shortSegment), Hits{});
    // A progressive file: no SOF0, found through its SOS.
    Bytes progressive = Jpeg("JFIF", 4000);
    progressive[90] = 0xC2;
    EXPECT_EQ(ScanBytes(kJPEG, progressive), (Hits{{0, 4000}}));
    // A read that fails before the end stops the search: nothing past an unreadable sector is trusted.
    ScanOptions failing;
    failing.chunk = 2;
    failing.failing = {4};
    EXPECT_EQ(ScanBytes(kJPEG, Jpeg("JFIF", 4000), failing), Hits{});
}

TEST(JpegTypes, EndBeforeTheVolumesEndOrAnUnreadableSectorIsFound)
{
    // The end search reads 0x7E00 bytes at a time: the bytes read before the volume's end or an unreadable sector
    // are searched, those after it never.
    for (const char* name : {"jpeg-baseline.jpg", "jpeg-progressive.jpg"}) {
        SCOPED_TRACE(name);
        const Bytes file = corpuscheck::CorpusBytes("images", name);
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(ScanPlaced(kJPEG, file, false), (Hits{{0, file.size()}}));
        EXPECT_EQ(ScanPlaced(kJPEG, file, true), (Hits{{0, file.size()}}));
    }
    // The end of image in the sector after an unreadable one is not taken.
    Bytes broken = Jpeg("JFIF", 4000);
    broken[3998] = 0x5A;
    broken.resize(10 * 512, 0x20);
    broken.insert(broken.end(), {0xFF, 0xD9});
    ScanOptions failing;
    failing.chunk = 8;
    failing.failing = {9};
    EXPECT_EQ(ScanBytes(kJPEG, broken, failing), Hits{});
}

TEST(GifType, TrailerSizesAndBadFiles)
{
    struct Case {
        const char* what;
        Bytes file;
        Hits hits;
    };
    const Case cases[] = {
        {"1000 bytes ending with its trailer", Gif(16, 1000), {{0, 1000}}},
        {"no trailer", Gif(16, 1000, false), {}},
        {"7 pixels high", Gif(7, 1000), {}},
        {"eight sub-blocks a row", Gif(8, 0, true, 64), {{0, 13 + 6 + 11 + 64 * 5 + 2}}},
        {"more sub-blocks than eight a row", Gif(8, 0, true, 65), {}},
        {"at the threshold", Gif(16, 255), {{0, 255}}},
        {"below the threshold", Gif(16, 254), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ScanBytes(kGIF, c.file), c.hits);
    }
}

TEST(GifType, LargePicturesWholeAndEndlessExtensionsBounded)
{
    // A picture of 2 MiB, far above the old 256 KiB maximum, is walked to its trailer.
    EXPECT_EQ(ScanBytes(kGIF, Gif(0xFFFF, 2 << 20)), (Hits{{0, 2 << 20}}));
    // A comment extension whose sub-blocks never end, in a file 64 rows high: the walk stops after eight
    // sub-blocks a row, reading a few windows, not the 2 MiB those bytes span.
    Bytes b = Gif(64, 1000);
    b.resize(13 + 6);
    Append(b, {0x21, 0xFE});
    b.resize(2 << 20, 0xFF);
    size_t reads = 0;
    ScanOptions o;
    o.readCalls = &reads;
    EXPECT_EQ(ScanBytes(kGIF, b, o), Hits{});
    EXPECT_LT(reads, 8u);

    // An animation of 1500 frames (two blocks each, far more than the old 1024) is walked to its trailer; bytes
    // that begin no block are passed over only up to 1024 of them.
    auto animation = [](int frames, size_t stray) {
        Bytes g = Gif(16, 0);
        g.resize(13 + 6);
        for (int i = 0; i < frames; ++i) {
            Append(g, {0x21, 0xF9, 4, 0, 8, 0, 0, 0});                            // graphic control
            Append(g, {0x2C, 0, 0, 0, 0, 16, 0, 16, 0, 0x00, 0x02, 2, 0x44, 0x01, 0});   // one image
        }
        g.insert(g.end(), stray, 0x01);
        g.push_back(0x3B);
        return g;
    };
    const Bytes many = animation(1500, 0);
    EXPECT_EQ(ScanBytes(kGIF, many), (Hits{{0, many.size()}}));
    EXPECT_EQ(ScanBytes(kGIF, animation(2, 1000)), (Hits{{0, animation(2, 1000).size()}}));
    EXPECT_EQ(ScanBytes(kGIF, animation(2, 1100)), Hits{});
}

TEST(EndMarkerImageTypes, MarkerAcrossSectorAndBufferBoundaries)
{
    Bytes pcx(128, 0);
    pcx[0] = 0x0A;
    pcx[1] = 5;
    pcx[2] = 1;
    const corpuscheck::MarkerType types[] = {
        {kPNG, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, {'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}, 0},
        {kPCX, pcx, {0xFC, 0xFC, 0xCC, 0xFC, 0xFC, 0xDC, 0xFC, 0xFC}, 0},
    };
    for (const corpuscheck::MarkerType& t : types) {
        SCOPED_TRACE(t.type);
        corpuscheck::CheckMarkerAcrossBoundaries(t);
    }
}

TEST(PngType, WholeAboveTheOldMaximumAndGuessesWithinIt)
{
    // A header, and 30 MiB later (the sectors between never seen) either its end or the next header: a found end
    // gives the whole file, above the old 10 MiB maximum; a file closed by the next header is a guess, cut at it.
    const Bytes signature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const Bytes end = {'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    const uint64_t far = 30 * 2048;   // sectors: 30 MiB
    for (const bool ended : {true, false}) {
        SCOPED_TRACE(ended);
        Bytes first(4 * 512, 0);
        std::memcpy(first.data(), signature.data(), signature.size());
        Bytes last(4 * 512, 0);
        std::memcpy(last.data() + (ended ? 100 : 0), (ended ? end : signature).data(), 8);
        testsupport::FakeVolumeIO volume(first);
        const tagRawScanBuffer a{0, first.data(), 4, 512, &volume};
        const tagRawScanBuffer b{far, last.data(), 4, 512, &volume};
        IRawFileType* type = KRawFileTypeFactory::Instance().GetAt(kPNG);
        ASSERT_NE(type, nullptr);
        type->BeginScan();
        testsupport::HitList hits;
        type->ScanThisFileType(&a, &hits);
        type->ScanThisFileType(&b, &hits);
        ASSERT_FALSE(hits.hits.empty());
        EXPECT_EQ(hits.hits[0].u64FirstSector, 0u);
        EXPECT_EQ(hits.hits[0].u64Size, ended ? far * 512 + 108 : 0xA00000);
        type->Release();
    }
}

TEST(PcxType, RunLengthLinesAndThePaletteGiveTheSize)
{
    // Lines of 100 bytes: two runs each.
    Bytes noPalette = Pcx(100, 60, 1, false);
    noPalette.push_back(0x41);  // what follows is not a palette's mark
    Bytes truecolour = Pcx(100, 60, 3, false);
    truecolour.push_back(0x0C);  // only 8-bit single-plane files carry a palette
    Bytes narrow = Pcx(100, 60, 1, true);
    PutU16LE(narrow, 66, 99);  // lines shorter than the image is wide: no image is described
    Bytes narrowWithMarker = narrow;
    const uint8_t marker[8] = {0xFC, 0xFC, 0xCC, 0xFC, 0xFC, 0xDC, 0xFC, 0xFC};
    narrowWithMarker.insert(narrowWithMarker.end(), marker, marker + 8);
    struct Case {
        const char* what;
        Bytes file;
        Hits hits;
    };
    const Case cases[] = {
        {"8 bits, one plane, palette", Pcx(100, 60, 1, true), {{0, 128 + 60 * 4 + 769}}},
        {"8 bits, one plane, runs across lines", Pcx(100, 60, 1, true, true), {{0, 128 + 96 * 2 + 769}}},
        {"8 bits, one plane, no palette", noPalette, {{0, 128 + 60 * 4}}},
        {"three planes", truecolour, {{0, 128 + 180 * 4}}},
        {"lines too short: the end marker", narrowWithMarker, {{0, narrowWithMarker.size()}}},
        {"lines too short, no end marker", narrow, {}},
        {"below the threshold", Pcx(8, 2, 1, false), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = c.file;
        file.resize(file.size() + 2048, 0x20);
        EXPECT_EQ(ScanBytes(kPCX, file), c.hits);
    }
    // Lines that run into a sector the volume cannot read give no size; the end marker is then searched.
    ScanOptions failing;
    failing.chunk = 1;
    failing.failing = {3};
    EXPECT_EQ(ScanBytes(kPCX, Pcx(200, 60, 3, false), failing), Hits{});  // lines up to 1568
    const Bytes big = Pcx(200, 60, 1, true);
    // A file whose end is the volume's, or lies before an unreadable sector, is decoded to its end.
    EXPECT_EQ(ScanPlaced(kPCX, big, false), (Hits{{0, big.size()}}));
    EXPECT_EQ(ScanPlaced(kPCX, big, true), (Hits{{0, big.size()}}));
}

TEST(LengthFieldImageTypes, HeaderFieldsAndLengths)
{
    struct Case {
        const char* what;
        int32_t type;
        Bytes sector;
        Hits hits;
    };
    auto bmp = [](uint32_t info, uint32_t length) {
        Bytes b(512, 0);
        b[0] = 'B';
        b[1] = 'M';
        PutU32LE(b, 2, length);
        PutU32LE(b, 14, info);
        return b;
    };
    auto wmf = [](uint32_t words) {
        Bytes b(512, 0);
        PutU32LE(b, 0, 0x9AC6CDD7);
        PutU32LE(b, 28, words);
        return b;
    };
    auto emf = [](uint32_t length) {
        Bytes b(512, 0);
        PutU32LE(b, 0, 1);
        PutU32LE(b, 40, 0x464D4520);
        PutU32LE(b, 48, length);
        return b;
    };
    auto cur = [](uint32_t type, uint8_t count, uint8_t width, uint32_t bytes) {
        Bytes b(512, 0);
        PutU32LE(b, 0, type << 16);
        b[4] = count;
        b[6] = width;
        b[7] = 32;
        PutU32LE(b, 14, bytes);
        return b;
    };
    // Offsets of 0 (none given) place every image inside the directory.
    auto ico = [](std::vector<uint32_t> images, uint8_t badWidthAt = 0xFF, std::vector<uint32_t> offsets = {}) {
        Bytes b(6 + 16 * images.size() + 512, 0);
        PutU32LE(b, 0, 0x00010000);
        b[4] = static_cast<uint8_t>(images.size());
        for (size_t i = 0; i < images.size(); ++i) {
            b[6 + 16 * i] = i == badWidthAt ? 0 : 32;
            b[7 + 16 * i] = 32;
            PutU32LE(b, 14 + 16 * i, images[i]);
            PutU32LE(b, 18 + 16 * i, i < offsets.size() ? offsets[i] : 0);
        }
        return b;
    };
    Bytes bmpGap = bmp(40, 5000);
    bmpGap[8] = 1;
    Bytes emfNoSignature = emf(4000);
    emfNoSignature[41] = 'e';
    const Case cases[] = {
        {"bmp, 40-byte info header", kBMP, bmp(40, 5000), {{0, 5000}}},
        {"bmp, 108", kBMP, bmp(108, 5000), {{0, 5000}}},
        {"bmp, 124", kBMP, bmp(124, 5000), {{0, 5000}}},
        {"bmp, 12-byte core header", kBMP, bmp(12, 5000), {}},
        {"bmp, reserved bytes set", kBMP, bmpGap, {}},
        {"bmp, 52 MB: above the old 50 MiB maximum", kBMP, bmp(40, 54525952), {{0, 54525952}}},
        {"bmp, just below 2 GiB", kBMP, bmp(40, 0x7FFFFFFF), {{0, 0x7FFFFFFF}}},
        {"wmf, 1000 words", kWMF, wmf(1000), {{0, 2022}}},
        {"wmf, 100 words: below the threshold", kWMF, wmf(100), {}},
        {"wmf, 2 GiB or more (no wrap to 546 bytes)", kWMF, wmf(0x80000100), {}},
        {"wmf, just below 2 GiB: cut", kWMF, wmf(0x3FFFFFF0), {{0, 0x200000}}},
        {"emf", kEMF, emf(4000), {{0, 4000}}},
        {"emf without its signature", kEMF, emfNoSignature, {}},
        {"cur, first image 744 bytes", kCUR, cur(2, 1, 32, 744), {{0, 766}}},
        {"cur, width 0", kCUR, cur(2, 1, 0, 744), {}},
        {"cur, width 128", kCUR, cur(2, 1, 128, 744), {}},
        {"cur, no image", kCUR, cur(2, 0, 32, 744), {}},
        {"cur, an icon", kCUR, cur(1, 1, 32, 744), {}},
        {"cur, 2 GiB", kCUR, cur(2, 1, 32, 0x7FFFFFF0), {}},
        {"ico, two images", kICO, ico({1128, 4264}), {{0, 5436}}},
        {"ico, two images after the directory: the last one's end", kICO, ico({1128, 4264}, 0xFF, {38, 1166}),
         {{0, 5430}}},
        {"ico, the first entry's image last", kICO, ico({1128, 4264}, 0xFF, {4302, 38}), {{0, 5430}}},
        {"ico, a gap before the last image", kICO, ico({1128, 4264}, 0xFF, {38, 2000}), {{0, 6264}}},
        {"ico, an image inside the directory: images and entries", kICO, ico({1128, 4264}, 0xFF, {38, 37}),
         {{0, 5436}}},
        {"ico, an image ending past 2 GiB", kICO, ico({1128, 4264}, 0xFF, {38, 0x7FFFF000}), {}},
        {"ico, a bad second entry", kICO, ico({1128, 4264}, 1), {}},
        {"ico, 40 entries run past the sector", kICO, ico(std::vector<uint32_t>(40, 100)), {{0, 40 * 122}}},
        {"ico, a bad 35th entry", kICO, ico(std::vector<uint32_t>(40, 100), 34), {}},
        {"ico, entries adding up to 2 GiB", kICO, ico({0x7FFFFFF0, 0x10}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ScanBytes(c.type, c.sector), c.hits);
    }
    // A directory that runs past the buffer's last sector is read on through the volume.
    ScanOptions one;
    one.chunk = 1;
    EXPECT_EQ(ScanBytes(kICO, ico(std::vector<uint32_t>(40, 100)), one), (Hits{{0, 40 * 122}}));
    ScanOptions small;
    small.bytesPerSector = 256;
    EXPECT_EQ(ScanBytes(kICO, ico({1128, 4264}), small), Hits{});
}

TEST(IconTypes, IconsAndCursorsOf128And256PixelsAsWrittenToday)
{
    // Today's writers give 0 for 256 pixels and 128 as it is, one plane, 32 bits, and place each image (a PNG file
    // or a bitmap) after the directory. Such sides are taken only when everything else says icon.
    struct Image {
        uint8_t side;
        uint32_t bytes;
        bool png = false;
    };
    auto ico = [](std::vector<Image> images, uint16_t type = 1) {
        const size_t directory = 6 + 16 * images.size();
        size_t offset = directory;
        for (const Image& i : images)
            offset += i.bytes;
        Bytes b(offset, 0x77);
        PutU32LE(b, 0, uint32_t{type} << 16);
        b[4] = static_cast<uint8_t>(images.size());
        offset = directory;
        for (size_t k = 0; k < images.size(); ++k) {
            const size_t e = 6 + 16 * k;
            b[e] = b[e + 1] = images[k].side;
            b[e + 2] = b[e + 3] = 0;
            PutU16LE(b, e + 4, 1);
            PutU16LE(b, e + 6, 32);
            PutU32LE(b, e + 8, images[k].bytes);
            PutU32LE(b, e + 12, static_cast<uint32_t>(offset));
            if (images[k].png)
                PutText(b, offset, "\x89PNG\r\n\x1A\n");
            else
                PutU32LE(b, offset, 40);
            offset += images[k].bytes;
        }
        return b;
    };
    // 256 (PNG) and 128 pixels first, then 48 and 16, as ImageMagick orders them: 22,000 + 66,600 + 9,640 + 1,128
    // bytes after a directory of 70.
    const std::vector<Image> four = {{0, 22000, true}, {128, 66600}, {48, 9640}, {16, 1128}};
    const uint64_t fourEnd = 70 + 22000 + 66600 + 9640 + 1128;
    Bytes reserved = ico(four);
    reserved[6 + 3] = 0xFF;
    Bytes threePlanes = ico(four);
    PutU16LE(threePlanes, 6 + 4, 3);
    Bytes oddBits = ico(four);
    PutU16LE(oddBits, 6 + 6, 7);
    Bytes noImage = ico(four);
    PutU32LE(noImage, 70 + 22000 + 66600, 0);   // the 48-pixel bitmap's header wiped
    Bytes inDirectory = ico(four);
    PutU32LE(inDirectory, 16 + 12, 40);   // the 128-pixel image placed inside the directory
    Bytes tiny = ico({{0, 30, true}});
    // A cursor of 128 pixels: the directory entry's hot spot in place of planes and bits.
    Bytes cursor = ico({{128, 66600}}, 2);
    PutU32LE(cursor, 10, 0x00400040);
    Bytes cursorNoImage = cursor;
    PutU32LE(cursorNoImage, 22, 0);
    const struct {
        const char* what;
        int32_t type;
        Bytes bytes;
        Hits hits;
    } cases[] = {
        {"ico: 256, 128, 48 and 16 pixels", kICO, ico(four), {{0, fourEnd}}},
        {"ico: one image of 256 pixels", kICO, ico({{0, 9000, true}}), {{0, 22 + 9000}}},
        {"ico: a reserved byte set", kICO, reserved, {}},
        {"ico: three planes", kICO, threePlanes, {}},
        {"ico: 7 bits a pixel", kICO, oddBits, {}},
        {"ico: an image that does not begin with a header", kICO, noImage, {}},
        {"ico: an image inside the directory", kICO, inDirectory, {}},
        {"ico: an image too small for a header", kICO, tiny, {}},
        {"cur: 128 pixels", kCUR, cursor, {{0, 22 + 66600}}},
        {"cur: 128 pixels without an image at its offset", kCUR, cursorNoImage, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ScanBytes(c.type, c.bytes), c.hits);
    }
    // The images past the scan buffer are looked at through the volume.
    ScanOptions one;
    one.chunk = 1;
    EXPECT_EQ(ScanBytes(kICO, ico(four), one), (Hits{{0, fourEnd}}));
    ScanOptions failing;
    failing.failing = {(70 + 22000 + 66600) / 512};
    failing.chunk = 1;
    EXPECT_EQ(ScanBytes(kICO, ico(four), failing), Hits{});
}

TEST(PsdType, ChannelsSidesCompressionAndSizes)
{
    // Channels, rows; three empty sections unless given; row counts of 20 bytes.
    auto psd = [](uint16_t channels, uint32_t height, uint16_t compression, uint8_t countHigh = 0) {
        Bytes b(26, 0);
        std::memcpy(b.data(), "8BPS", 4);
        PutU16BE(b, 4, 1);
        PutU16BE(b, 12, channels);
        PutU32BE(b, 14, height);
        PutU32BE(b, 18, 16);
        PutU16BE(b, 22, 8);
        PutU16BE(b, 24, 3);
        b.resize(26 + 12 + 2, 0);
        PutU16BE(b, 38, compression);
        for (uint32_t i = 0; i < uint32_t{channels} * height; ++i)
            Append(b, {countHigh, 20});
        return b;
    };
    struct Case {
        const char* what;
        Bytes file;
        Hits hits;
    };
    const Case cases[] = {
        {"3 channels, 10 rows", psd(3, 10, 1), {{0, 40 + 60 + 600}}},
        {"1 channel", psd(1, 10, 1), {{0, 40 + 20 + 200}}},
        {"56 channels", psd(56, 2, 1), {{0, 40 + 224 + 2240}}},
        {"no channel", psd(0, 10, 1), {}},
        {"57 channels", psd(57, 2, 1), {}},
        {"30001 rows", psd(1, 30001, 1), {}},
        {"raw data: every row of 16 bytes whole", psd(3, 10, 0), {{0, 40 + 3 * 10 * 16}}},
        {"unknown compression", psd(3, 10, 2), {}},
        // 64-bit sums: 1.68 million rows of 64 KiB add up past 2 GiB to a size cut to the maximum (in 32 bits it
        // would wrap round).
        {"rows adding up past 4 GiB", psd(56, 30000, 1, 0xFF), {{0, 0x7FFFFFFF}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ScanBytes(kPSD, c.file), c.hits);
    }
    // Row counts that cannot be read give no size.
    ScanOptions failing;
    failing.chunk = 1;
    failing.failing = {3};
    EXPECT_EQ(ScanBytes(kPSD, psd(3, 500, 1), failing), Hits{});
    EXPECT_EQ(ScanBytes(kPSD, psd(3, 500, 1)), (Hits{{0, 40 + 3000 + 30000}}));
}

TEST(PspType, BlocksCounted)
{
    auto psp = [](int blocks) {
        Bytes b(36, 0);
        std::memcpy(b.data(), "Paint Shop Pro Image File\n\x1a", 27);
        b[32] = 6;
        for (int i = 0; i < blocks; ++i) {
            Append(b, {'~', 'B', 'K', 0, static_cast<uint8_t>(i), 0, 100, 0, 0, 0});
            b.insert(b.end(), 100, 0x77);
        }
        Append(b, {'x', 'x', 'x', 'x'});
        return b;
    };
    EXPECT_EQ(ScanBytes(kPSP, psp(1)), Hits{});
    EXPECT_EQ(ScanBytes(kPSP, psp(2)), (Hits{{0, 36 + 2 * 110}}));
    EXPECT_EQ(ScanBytes(kPSP, psp(5)), (Hits{{0, 36 + 5 * 110}}));
    // The walk counts 16 blocks at most; the file found ends with the 16th.
    EXPECT_EQ(ScanBytes(kPSP, psp(16)), (Hits{{0, 36 + 16 * 110}}));
    EXPECT_EQ(ScanBytes(kPSP, psp(20)), (Hits{{0, 36 + 16 * 110}}));
}

namespace {

// Which type finds each corpus file and with what size; a size other than the file's, or -1, says why.
const std::vector<corpuscheck::Expectation> kImageCorpus = {
    {"bmp-core.bmp", -1, 0, "12-byte core header: only 40, 108 and 124 are known"},
    {"bmp-v3.bmp", kBMP, 3654, nullptr},
    {"bmp-v5.bmp", kBMP, 3738, nullptr},
    {"camera-exif.jpg", kJPEGCamera, 3946, "Exif at 6; its thumbnail's end lies inside the skipped APP1"},
    {"cur-arrow.cur", kCUR, 4286, nullptr},
    {"emf-polyline.emf", kEMF, 476, nullptr},
    {"gif-7-high.gif", -1, 0, "fewer than 8 rows mark the file bad: the walk ends before the trailer"},
    {"gif-87a.gif", kGIF, 1430, nullptr},
    {"gif-89a-comment.gif", kGIF, 1025, nullptr},
    {"gif-anim-four.gif", kGIF, 8685, nullptr},
    {"gif-anim.gif", kGIF, 1269, nullptr},
    {"gif-interlaced.gif", kGIF, 19438, nullptr},
    {"gif-tiny.gif", -1, 0, "48 bytes: below the threshold of 255"},
    {"ico-single.ico", kICO, 4286, nullptr},
    {"ico-three.ico", kICO, 15086, nullptr},
    {"ico-two.ico", kICO, 5430, nullptr},
    {"jpeg-baseline.jpg", kJPEG, 1908, nullptr},
    {"jpeg-lowercase-jfif.jpg", kJPEG, 1034, nullptr},
    {"jpeg-progressive.jpg", kJPEG, 2095, nullptr},
    {"jpeg-tiny.jpg", -1, 0, "159 bytes: below the threshold of 512"},
    {"pcx-24bit.pcx", kPCX, 8211, nullptr},
    {"pcx-8bit.pcx", kPCX, 3225, nullptr},
    {"pcx-palette.pcx", kPCX, 1965, nullptr},
    {"pcx-truecolor.pcx", kPCX, 3841, nullptr},
    {"png-end-across-boundary.png", kPNG, 4099, nullptr},
    {"png-end-at-boundary.png", kPNG, 4096, nullptr},
    {"png-plain.png", kPNG, 6511, nullptr},
    {"psd-raw.psd", kPSD, 4756, nullptr},
    {"psd-rle.psd", kPSD, 10314, nullptr},
    {"psp-three-blocks.pspimage", kPSP, 750, nullptr},
    {"wmf-100-words.wmf", -1, 0, "222 bytes: below the threshold of 256"},
    {"wmf-1000-words.wmf", kWMF, 2022, nullptr},
};

const std::vector<int32_t> kImageTypes = {kPSD, kPSP, kPCX, kJPEGCamera, kJPEG, kGIF, kWMF, kEMF, kPNG, kBMP, kCUR, kICO};

}  // namespace

TEST(ImageCorpus, EveryFileFoundAtItsStartWithItsSize)
{
    corpuscheck::CheckFamilyCorpus("images", kImageTypes, kImageCorpus, 512, 0x1D0C5EED);
}

TEST(ImageCorpus, FourKilobyteSectors)
{
    corpuscheck::CheckFamilyCorpus("images", kImageTypes, kImageCorpus, 4096, 0x5EC7042);
}
