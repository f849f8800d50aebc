// The office document types: compound files (doc, xls, ppt, vsd, mpp, pub), Office 2007 zips (docx, xlsx, pptx),
// OpenDocument zips (odt, ods, odp, odg, odb) and plain zip archives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fakevolumeio.h"
#include "rawcorpus.h"
#include "plugin/office/kcompoundfilereader.h"
#include "plugin/office/koffice2007filetype.h"
#include "plugin/office/kopendocumentscanner.h"
#include "plugin/krawfiletypefactory.h"
#include "plugin/core/krawstreamreader.h"
#include "plugin/office/zipformat.h"

namespace {

using Hits = std::vector<std::pair<uint64_t, uint64_t>>;

// Factory indices of the family.
enum TypeIndex : int32_t {
    kDOC = 0, kXLS, kPPT, kVSD, kMPP, kPUB, kDOCX, kXLSX, kPPTX, kODT, kODS, kODP, kODG, kODB, kZIP = 47,
};
constexpr int32_t kFamily[] = {kDOC, kXLS, kPPT, kVSD, kMPP, kPUB, kDOCX, kXLSX,
                               kPPTX, kODT, kODS, kODP, kODG, kODB, kZIP};

struct TypeDeleter {
    void operator()(IRawFileType* type) const { type->Release(); }
};
using TypePtr = std::unique_ptr<IRawFileType, TypeDeleter>;

TypePtr MakeType(int32_t index)
{
    return TypePtr(KRawFileTypeFactory::Instance().GetAt(index));
}

Hits Found(const std::vector<tagRawFileHit>& list)
{
    Hits out;
    for (const tagRawFileHit& hit : list)
        out.emplace_back(hit.u64FirstSector, hit.u64Size);
    return out;
}

void PutU16(std::vector<uint8_t>& bytes, size_t at, uint16_t v)
{
    std::memcpy(bytes.data() + at, &v, 2);
}

void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v)
{
    std::memcpy(bytes.data() + at, &v, 4);
}

void PutText(std::vector<uint8_t>& bytes, size_t at, const std::string& text)
{
    std::memcpy(bytes.data() + at, text.data(), text.size());
}

// Rounds the bytes up to whole 4096-byte sectors and adds a stream reader's window of zeros: a window that runs
// past a volume's end is a failed read.
void PadForWindow(std::vector<uint8_t>& v)
{
    v.resize((v.size() + 4095) / 4096 * 4096 + 32768, 0);
}

// Scans the bytes as buffers of chunk sectors of one pass (the volume holds the same bytes) with one type.
Hits ScanBytes(int32_t index, const std::vector<uint8_t>& bytes, int32_t bytesPerSector = 512,
               uint32_t chunk = 512)
{
    testsupport::FakeVolumeIO volume(bytes, static_cast<uint32_t>(bytesPerSector));
    TypePtr type = MakeType(index);
    return Found(testsupport::ScanVolumeWithType(*type, volume, bytes.size() / static_cast<size_t>(bytesPerSector),
                                                 static_cast<uint32_t>(bytesPerSector), chunk));
}

// ---------------------------------------------------------------------------------------------------------------
// Compound files built in memory: the header, one FAT sector (sector 0), the directory from sector 1, then every
// stream in whole sectors. Sizes and names are what the scanner looks at; the streams' bytes are zeros.

constexpr uint32_t kEnd = 0xFFFFFFFE;
constexpr uint32_t kFree = 0xFFFFFFFF;
constexpr uint32_t kFatSector = 0xFFFFFFFD;

struct Entry {
    std::string name;   // ASCII; "\x05..." for the summary streams
    uint32_t size;
    uint8_t type = 2;
    uint8_t colour = 1;
};

// A compound-file header at the start of v, with no MiniFAT and an empty list of FAT sectors.
void PutHeader(std::vector<uint8_t>& v, uint16_t shift, uint32_t fatSectors, uint32_t firstDirectory,
               uint32_t firstDifat = kEnd, uint32_t difatSectors = 0)
{
    PutU32(v, 0, 0xE011CFD0);
    PutU32(v, 4, 0xE11AB1A1);
    PutU16(v, 24, 0x3E);
    PutU16(v, 26, shift == 9 ? 3 : 4);
    PutU16(v, 28, 0xFFFE);
    PutU16(v, 30, shift);
    PutU16(v, 32, 6);
    PutU32(v, 44, fatSectors);
    PutU32(v, 48, firstDirectory);
    PutU32(v, 56, 4096);
    PutU32(v, 60, kEnd);
    PutU32(v, 68, firstDifat);
    PutU32(v, 72, difatSectors);
    for (uint32_t i = 0; i < 109; ++i)
        PutU32(v, 76 + 4 * i, kFree);
}

// A directory entry at byte offset at, without siblings or children.
void PutEntry(std::vector<uint8_t>& v, size_t at, const Entry& e, uint32_t start)
{
    for (size_t c = 0; c < e.name.size(); ++c)
        PutU16(v, at + 2 * c, static_cast<uint8_t>(e.name[c]));
    PutU16(v, at + 64, static_cast<uint16_t>(2 * (e.name.size() + 1)));
    v[at + 66] = e.type;
    v[at + 67] = e.colour;
    PutU32(v, at + 68, kFree);
    PutU32(v, at + 72, kFree);
    PutU32(v, at + 76, kFree);
    PutU32(v, at + 116, start);
    PutU32(v, at + 120, e.size);
}

class Compound {
public:
    explicit Compound(std::vector<Entry> entries, uint16_t shift = 9) : g(1u << shift)
    {
        entries.insert(entries.begin(), Entry{"Root Entry", 0, 5, 1});
        const uint32_t dirSectors = static_cast<uint32_t>((entries.size() * 128 + g - 1) / g);
        uint32_t next = 1;
        Fat(0, kFatSector);
        Chain(next, dirSectors);
        next += dirSectors;
        std::vector<uint32_t> starts;
        for (const Entry& e : entries) {
            const uint32_t n = (e.size + g - 1) / g;
            starts.push_back(n == 0 ? kEnd : next);
            Chain(next, n);
            next += n;
        }
        sectors = next;
        Resize(next);
        for (uint32_t k = next; k < g / 4; ++k)
            Fat(k, kFree);
        for (size_t i = 0; i < entries.size(); ++i)
            PutEntry(bytes, EntryOffset(static_cast<uint32_t>(i)), entries[i], starts[i]);
        PutHeader(bytes, shift, 1, 1);
        PutU32(bytes, 76, 0);   // FAT sector 0
    }

    size_t SectorOffset(uint32_t n) const { return (static_cast<size_t>(n) + 1) * g; }
    void Resize(uint32_t sectorCount)
    {
        if (bytes.size() < SectorOffset(sectorCount))
            bytes.resize(SectorOffset(sectorCount), 0);
    }
    void Fat(uint32_t n, uint32_t value)
    {
        Resize(1);
        PutU32(bytes, SectorOffset(0) + 4 * n, value);
    }
    void Chain(uint32_t first, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
            Fat(first + i, i + 1 < count ? first + i + 1 : kEnd);
    }
    // Entry i of the directory (entries run on from sector 1 in order).
    size_t EntryOffset(uint32_t i) const { return SectorOffset(1) + static_cast<size_t>(i) * 128; }
    // The file at sector 0 of a volume of at least volumeBytes, with room after it for a reader's whole window.
    std::vector<uint8_t> Volume(size_t volumeBytes = 0) const
    {
        std::vector<uint8_t> v = bytes;
        if (v.size() < volumeBytes)
            v.resize(volumeBytes, 0);
        PadForWindow(v);
        return v;
    }

    uint32_t g;
    uint32_t sectors = 0;
    std::vector<uint8_t> bytes;
};

const std::string kSI = "\x05SummaryInformation";
const std::string kDSI = "\x05" "DocumentSummaryInformation";
const std::string kCompObj = "\x01" "CompObj";

// Which of the six compound-file types reports the file, and with what size; -1 and 0 when none does.
std::pair<int32_t, uint64_t> CompoundHit(const std::vector<uint8_t>& volume, int32_t bytesPerSector = 512)
{
    std::pair<int32_t, uint64_t> result{-1, 0};
    for (int32_t index = kDOC; index <= kPUB; ++index) {
        const Hits hits = ScanBytes(index, volume, bytesPerSector);
        if (hits.empty())
            continue;
        EXPECT_EQ(result.first, -1) << "two types report one file";
        EXPECT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0].first, 0u);
        result = {index, hits[0].second};
    }
    return result;
}

}  // namespace

TEST(KOleCompoundFileType, TellsTheKindsApartByTheirStreamNames)
{
    struct Case {
        const char* what;
        std::vector<std::string> names;
        int32_t type;
    };
    const Case cases[] = {
        {"word", {"WordDocument", "1Table", kSI, kDSI}, kDOC},
        {"word, names in another case", {"worddocument", "\x05summaryinformation", kDSI}, kDOC},
        {"workbook", {"Workbook", kSI, kDSI}, kXLS},
        {"old workbook", {"Book", kSI, kDSI}, kXLS},
        {"presentation", {"PowerPoint Document", "Current User", kSI, kDSI}, kPPT},
        {"old presentation", {"PP40", kSI, kDSI}, kPPT},
        {"drawing", {"VisioDocument", "VisioInformation", kSI, kDSI}, kVSD},
        {"drawing without its information stream", {"VisioDocument", kSI, kDSI}, -1},
        {"plan", {"Props9", kCompObj, kSI, kDSI}, kMPP},
        {"publication", {"Contents", kCompObj, kSI, kDSI}, kPUB},
        {"word and workbook: the first rule wins", {"Workbook", "WordDocument", kSI, kDSI}, kDOC},
        {"word without its summary stream", {"WordDocument", "Workbook", kDSI}, -1},
        {"no known stream", {"Data", kSI, kDSI}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Entry> entries;
        for (const std::string& name : c.names)
            entries.push_back({name, 1000});
        Compound file(entries);
        EXPECT_EQ(CompoundHit(file.Volume()).first, c.type);
    }
}

TEST(KOleCompoundFileType, AcceptsOnlyTheFormatsSectorShapes)
{
    // Root, a 5000-byte stream and two summaries: header, FAT, one directory sector and 12 stream sectors.
    const std::vector<Entry> entries = {{"WordDocument", 5000}, {kSI, 200}, {kDSI, 100}};
    struct Case {
        const char* what;
        size_t offset;
        uint16_t value;
        bool found;
    };
    const Case cases[] = {
        {"as built", 0, 0, true},
        {"byte order FEFF", 28, 0xFEFF, true},
        {"byte order 1234", 28, 0x1234, false},
        {"major version 255", 26, 255, false},
        {"minor version 255", 24, 255, false},
        {"sector shift 10", 30, 10, false},
        {"sector shift 7", 30, 7, false},
        {"sector shift 31", 30, 31, false},
        {"mini sector shift 5", 32, 5, false},
        {"mini sector shift 9", 32, 9, false},
        {"fewer FAT sectors than DIFAT sectors", 72, 2, false},
        {"no FAT sector: nothing describes the file", 44, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Compound file(entries);
        if (c.offset != 0)
            PutU16(file.bytes, c.offset, c.value);
        const auto [type, size] = CompoundHit(file.Volume());
        EXPECT_EQ(type, c.found ? kDOC : -1);
        if (c.found) {
            EXPECT_EQ(size, file.bytes.size());   // 512 + 512 * (1 FAT + 1 directory + 12 stream sectors)
        }
    }

    // Sectors of 4096 bytes: the header takes a whole sector; the file ends with the last sector its FAT uses.
    Compound big({{"WordDocument", 5000}, {kSI, 200}, {kDSI, 100}}, 12);
    EXPECT_EQ(CompoundHit(big.Volume()), std::make_pair(static_cast<int32_t>(kDOC), uint64_t{4096 * 7}));
    // The volume's own sectors may be larger than the file's.
    EXPECT_EQ(CompoundHit(big.Volume(), 4096).first, kDOC);
}

TEST(KOleCompoundFileType, SizeIsTheFatsEndTheEstimateOrWhatTheFatDescribes)
{
    // Five entries with the root: header, FAT, two directory sectors and 13 stream sectors, 8704 bytes. The file
    // ends with the last sector its FAT uses, when the estimate (header, tables, directory and the streams' sizes)
    // reaches that far.
    const std::vector<Entry> entries = {{"WordDocument", 5000}, {kSI, 200}, {kDSI, 100}, {"Data", 100}};
    struct Case {
        const char* what;
        uint32_t entry;
        size_t offset;   // in the entry
        uint32_t value;
        uint64_t size;   // 0: no hit
    };
    const Case cases[] = {
        {"as built: estimate and end agree", 0, 0, 0, 8704},
        {"a stream that claims more than its chain: the FAT's end", 4, 120, 3000, 8704},
        {"colour 2: what the FAT describes", 4, 67, 2, 512 * 128},
        {"object type 6", 4, 66, 6, 512 * 128},
        {"stream above 64 MiB", 4, 120, 0x4000001, 512 * 128},
        {"start beyond the FAT", 4, 116, 200, 512 * 128},
        {"start -3 is a special sector", 2, 116, 0xFFFFFFFD, 8704},
        // A skipped entry counts neither its stream nor its room in the directory (one sector less of it).
        // The FAT's end then lies past the estimate, which stands.
        {"name length 0: skipped, not counted", 4, 64, 0, 8704 - 1024},
        {"name length 66: skipped", 4, 64, 66, 8704 - 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Compound file(entries);
        const size_t at = file.EntryOffset(c.entry) + c.offset;
        if (c.offset == 66 || c.offset == 67)
            file.bytes[at] = static_cast<uint8_t>(c.value);
        else if (c.offset == 64)
            PutU16(file.bytes, at, static_cast<uint16_t>(c.value));
        else if (c.offset != 0)
            PutU32(file.bytes, at, c.value);
        const auto [type, size] = CompoundHit(file.Volume());
        if (c.size == 0) {
            EXPECT_EQ(type, -1);
        } else {
            EXPECT_NE(type, -1);
            EXPECT_EQ(size, c.size);
        }
    }

    // A FAT that marks a sector past everything the directory accounts for (header, FAT, directory and 17 stream
    // sectors): the estimate stands.
    Compound file({{"WordDocument", 5000}, {kSI, 200}, {kDSI, 3000}});
    file.Fat(40, kEnd);
    EXPECT_EQ(CompoundHit(file.Volume(64 * 512)).second, 512u * 20);
}

TEST(KOleCompoundFileType, AnEstimatePastTheWholeFatKeepsTheFatsEnd)
{
    // 56,000 bytes of text and two summaries under one FAT sector (64 KiB described): the file ends at 58,880.
    // The Root Entry's mini stream counts small streams a second time, which here takes the estimate past the
    // 64 KiB; the whole FAT still tells the end. With the FAT read only in part (a second FAT sector that cannot
    // be had), what was read is all there is to go by.
    struct Case {
        const char* what;
        uint32_t rootSize;
        uint32_t fatSectors;
        uint64_t size;
    };
    const Case cases[] = {
        {"no mini stream: estimate and end agree", 0, 1, 58880},
        {"a mini stream of 8000 bytes: the FAT's end", 8000, 1, 58880},
        {"the same with a FAT read in part: what it describes", 8000, 2, 512 * 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Compound file({{"WordDocument", 56000}, {kSI, 200}, {kDSI, 100}});
        PutU32(file.bytes, file.EntryOffset(0) + 120, c.rootSize);
        PutU32(file.bytes, 44, c.fatSectors);
        EXPECT_EQ(CompoundHit(file.Volume()), std::make_pair(static_cast<int32_t>(kDOC), c.size));
    }
}

TEST(KOleCompoundFileType, CountsTheMiniFatSectorsOnTheirChain)
{
    // The MiniFAT's own sectors (two, after the streams) count in the estimate, as far as the header's count and
    // their chain go, each sector once.
    struct Case {
        const char* what;
        uint32_t count;      // MiniFAT sectors in the header
        uint32_t secondLink; // FAT entry of the second MiniFAT sector
        uint64_t counted;
    };
    const Case cases[] = {
        {"chain of two", 2, kEnd, 2},
        {"header counts one", 1, kEnd, 1},
        {"header counts five: the chain ends at two", 5, kEnd, 2},
        {"chain loops back to its first sector", 5, 0, 2},
        {"no MiniFAT sector", 0, kEnd, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Compound file({{"WordDocument", 5000}, {kSI, 200}, {kDSI, 100}});
        const uint32_t first = file.sectors;
        file.Resize(first + 2);
        file.Fat(first, first + 1);
        file.Fat(first + 1, c.secondLink == 0 ? first : c.secondLink);
        PutU32(file.bytes, 60, first);
        PutU32(file.bytes, 64, c.count);
        EXPECT_EQ(CompoundHit(file.Volume()).second, 7680 + 512 * c.counted);
    }
}

TEST(KOleCompoundFileType, EstimatesOfTwoGibibytesOrMoreGiveNoHit)
{
    // 4096-byte sectors, 600 FAT sectors (the header's 109 and one DIFAT sector's, describing 2.34 GiB) and 36
    // streams of 64 MiB: the estimate, 2.25 GiB, fits in what the FAT describes but not in a file of at most 2 GiB.
    // With 30 streams the file has a size again.
    for (const uint32_t streams : {36u, 30u}) {
        SCOPED_TRACE(streams);
        const uint32_t g = 4096;
        const uint32_t fatSectors = 600;
        std::vector<uint8_t> v((static_cast<size_t>(fatSectors) + 4) * g, 0);
        // The directory's two sectors follow the FAT and the DIFAT sector.
        PutHeader(v, 12, fatSectors, fatSectors + 1, fatSectors, 1);
        auto sector = [&](uint32_t n) { return (static_cast<size_t>(n) + 1) * g; };
        for (uint32_t i = 0; i < fatSectors; ++i) {
            const size_t at = i < 109 ? 76 + 4 * i : sector(fatSectors) + 4 * (i - 109);
            PutU32(v, at, i);
        }
        PutU32(v, sector(fatSectors) + g - 4, kEnd);
        // FAT: the directory's chain; everything else may hold stream data.
        PutU32(v, sector(0) + 4 * (fatSectors + 1), fatSectors + 2);
        PutU32(v, sector(0) + 4 * (fatSectors + 2), kEnd);
        for (uint32_t i = 0; i <= streams; ++i) {
            const size_t at = sector(fatSectors + 1) + 128 * static_cast<size_t>(i);
            const std::string name = i == 0 ? "Root Entry" : i == 1 ? "WordDocument" : i == 2 ? kSI
                                                                 : i == 3 ? kDSI : "S" + std::to_string(i);
            if (i == 0)
                PutEntry(v, at, {name, 0, 5}, kEnd);
            else
                PutEntry(v, at, {name, 0x4000000}, 1000 + i);
        }
        const uint64_t directory = (streams + 1) * 128 > g ? 2 : 1;
        const uint64_t expected =
            512 + uint64_t{g} * (1 + fatSectors) + uint64_t{g} * directory + uint64_t{streams} * 0x4000000;
        PadForWindow(v);
        const auto [type, size] = CompoundHit(v);
        if (expected >= 0x80000000) {
            EXPECT_EQ(type, -1);
        } else {
            EXPECT_EQ(type, kDOC);
            EXPECT_EQ(size, expected);
        }
    }
}

TEST(KCompoundFileReader, AFatCycleEndsTheDirectoryWalkAtOnce)
{
    struct Case {
        const char* what;
        uint32_t link;     // FAT entry of the last directory sector
        uint32_t kept;     // entries found
    };
    // Six entries: two directory sectors (1 and 2).
    const std::vector<Entry> entries = {{"WordDocument", 5000}, {kSI, 200}, {kDSI, 100}, {"A", 10}, {"B", 10}};
    const Case cases[] = {
        {"chain ends", kEnd, 6},
        {"last sector links to itself", 2, 6},
        {"last sector links to the first", 1, 6},
        {"link beyond the FAT", 5000, 6},
        {"link to sector 0 ends the chain", 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Compound file(entries);
        file.Fat(2, c.link);
        std::vector<uint8_t> v = file.Volume();
        testsupport::FakeVolumeIO volume(v);
        const tagRawScanBuffer buffer{0, v.data(), static_cast<int32_t>(v.size() / 512), 512, &volume};
        KRawStreamReader stream(&buffer, 0);
        const char* names[] = {"WordDocument"};
        KCompoundFileReader reader(stream, names, 1);
        EXPECT_TRUE(reader.IsHeaderValid());
        EXPECT_TRUE(reader.HasEntry(0));
        EXPECT_EQ(reader.GetKeptEntryCount(), c.kept);
        EXPECT_EQ(reader.GetSizeEstimate(), static_cast<int64_t>(file.bytes.size()));
    }

    // A first directory sector that the FAT does not describe is not read.
    Compound file(entries);
    PutU32(file.bytes, 48, 128);
    std::vector<uint8_t> v = file.Volume();
    const tagRawScanBuffer buffer{0, v.data(), static_cast<int32_t>(v.size() / 512), 512, nullptr};
    KRawStreamReader stream(&buffer, 0);
    KCompoundFileReader reader(stream, nullptr, 0);
    EXPECT_EQ(reader.GetKeptEntryCount(), 0u);
}

TEST(KCompoundFileReader, EndsItsWalkAtAFailedRead)
{
    // The directory's second sector lies at file sector 100; when it cannot be read, the walk keeps the first
    // sector's four entries and goes no further.
    const std::vector<Entry> entries = {{"WordDocument", 5000}, {kSI, 200}, {kDSI, 100}, {"A", 10}, {"B", 10}};
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail);
        Compound file(entries);
        file.Resize(101);
        std::copy_n(file.bytes.begin() + static_cast<ptrdiff_t>(file.SectorOffset(2)), 512,
                    file.bytes.begin() + static_cast<ptrdiff_t>(file.SectorOffset(100)));
        file.Fat(1, 100);
        file.Fat(100, kEnd);
        std::vector<uint8_t> v = file.Volume(256 * 1024);
        testsupport::FakeVolumeIO volume(v);
        if (fail)
            volume.FailSector(101);
        // Only the header sector lies in the buffer: everything else comes through the volume.
        const tagRawScanBuffer buffer{0, v.data(), 1, 512, &volume};
        KRawStreamReader stream(&buffer, 0);
        const char* names[] = {"B"};
        KCompoundFileReader reader(stream, names, 1);
        EXPECT_TRUE(reader.IsHeaderValid());
        EXPECT_EQ(reader.GetKeptEntryCount(), fail ? 4u : 6u);
        EXPECT_EQ(reader.HasEntry(0), !fail);
    }
}

TEST(KCompoundFileReader, TheDifatLinkIsNoFatSector)
{
    // 240 FAT sectors: 109 in the header, 127 in the first DIFAT sector (whose last entry links to the second) and
    // 4 in the second. The directory runs from sector 30600 to 30601; their FAT entries lie in the 240th FAT sector,
    // which is found only when the link is not taken for a FAT sector.
    const uint32_t g = 512;
    const uint32_t fatSectors = 240;
    const uint32_t difat1 = 250, difat2 = 251, dir1 = 30600, dir2 = 30601;
    auto sector = [&](uint32_t n) { return (static_cast<size_t>(n) + 1) * g; };
    std::vector<uint8_t> v(sector(dir2 + 1), 0);
    PutHeader(v, 9, fatSectors, dir1, difat1, 2);
    for (uint32_t i = 0; i < fatSectors; ++i) {
        // FAT sector i lies at sector i; its place in the lists: header, first DIFAT sector, second.
        size_t at = 0;
        if (i < 109)
            at = 76 + 4 * i;
        else if (i < 109 + 127)
            at = sector(difat1) + 4 * (i - 109);
        else
            at = sector(difat2) + 4 * (i - 236);
        PutU32(v, at, i);
    }
    PutU32(v, sector(difat1) + 4 * 127, difat2);
    for (uint32_t k = 4; k < 127; ++k)
        PutU32(v, sector(difat2) + 4 * k, kFree);
    PutU32(v, sector(difat2) + 4 * 127, kEnd);
    // FAT entries of the directory chain: entry n lies in FAT sector n / 128.
    PutU32(v, sector(dir1 / 128) + 4 * (dir1 % 128), dir2);
    PutU32(v, sector(dir2 / 128) + 4 * (dir2 % 128), kEnd);
    PutEntry(v, sector(dir1), {"Root Entry", 0, 5}, kEnd);
    PutEntry(v, sector(dir1) + 128, {kSI, 512}, 300);
    PutEntry(v, sector(dir1) + 256, {kDSI, 512}, 301);
    PutEntry(v, sector(dir2), {"WordDocument", 1024}, 302);
    // Header, 2 DIFAT sectors, 240 FAT sectors, 1 directory sector for 4 entries and 4 stream sectors.
    PadForWindow(v);
    EXPECT_EQ(CompoundHit(v), std::make_pair(static_cast<int32_t>(kDOC), uint64_t{512 + 512 * (2 + 240 + 1 + 4)}));
}

TEST(KOleCompoundFileType, EveryPassStartsAfreshAndSubtypesShareOneScan)
{
    Compound doc({{"WordDocument", 5000}, {kSI, 200}, {kDSI, 100}});
    Compound xls({{"Workbook", 3000}, {kSI, 200}, {kDSI, 100}});
    std::vector<uint8_t> v = doc.Volume();
    const uint64_t xlsSector = v.size() / 512;
    v.insert(v.end(), xls.bytes.begin(), xls.bytes.end());
    PadForWindow(v);
    testsupport::FakeVolumeIO volume(v);
    const tagRawScanBuffer buffer{0, v.data(), static_cast<int32_t>(v.size() / 512), 512, &volume};
    TypePtr word = MakeType(kDOC);
    TypePtr excel = MakeType(kXLS);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        word->BeginScan();
        excel->BeginScan();
        testsupport::HitList wordHits;
        testsupport::HitList excelHits;
        word->ScanThisFileType(&buffer, &wordHits);
        // The second subtype takes its hit from the first one's scan: a buffer with the same first sector is not
        // looked at again, even when its bytes are gone.
        std::vector<uint8_t> zeros(v.size(), 0);
        const tagRawScanBuffer same{0, zeros.data(), buffer.nSectorCount, 512, &volume};
        excel->ScanThisFileType(&same, &excelHits);
        EXPECT_EQ(Found(wordHits.hits), (Hits{{0, doc.bytes.size()}}));
        EXPECT_EQ(Found(excelHits.hits), (Hits{{xlsSector, xls.bytes.size()}}));
        word->EndScan();
        excel->EndScan();
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Zip-based types.

namespace {

// A local file header at the start of a sector: version needed and flags, then the name (and whatever follows).
void PutLocalHeader(std::vector<uint8_t>& v, size_t at, uint16_t version, uint16_t flags, const std::string& name)
{
    PutU32(v, at, 0x04034B50);
    PutU16(v, at + 4, version);
    PutU16(v, at + 6, flags);
    PutU16(v, at + 26, static_cast<uint16_t>(name.size()));
    PutText(v, at + 30, name);
}

void PutEnd(std::vector<uint8_t>& v, size_t at)
{
    PutText(v, at, std::string("PK\x05\x06\0\0\0\0", 8));
}

}  // namespace

TEST(KZIPFileType, FindsTheEndRecordOfASingleDiskArchive)
{
    struct Case {
        const char* what;
        int32_t offset;
        const char* bytes;
        uint16_t comment;   // the record's comment length
        bool found;
        int32_t end;
    };
    const Case cases[] = {
        {"at the start", 0, "PK\x05\x06\0\0\0\0", 0, true, 22},
        {"in the middle", 200, "PK\x05\x06\0\0\0\0", 0, true, 222},
        {"with a comment", 200, "PK\x05\x06\0\0\0\0", 39, true, 261},
        {"a comment of 65535 bytes", 200, "PK\x05\x06\0\0\0\0", 65535, true, 222 + 65535},
        {"its 8 bytes end one byte before the sector's end", 503, "PK\x05\x06\0\0\0\0", 0, true, 525},
        {"its 8 bytes end at the sector's end", 504, "PK\x05\x06\0\0\0\0", 7, true, 533},
        {"it starts at the sector's last byte", 511, "PK\x05\x06\0\0\0\0", 0, true, 533},
        {"a disk number", 100, "PK\x05\x06\1\0\0\0", 0, false, 0},
        {"the central directory's disk", 100, "PK\x05\x06\0\0\0\1", 0, false, 0},
        {"a central directory header", 100, "PK\x01\x02\0\0\0\0", 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The sector and the one after it, in one buffer or each in a buffer of its own (the second then comes
        // from the volume).
        std::vector<uint8_t> bytes(8 * 512, 0);
        std::memcpy(bytes.data() + c.offset, c.bytes, 8);
        PutU16(bytes, static_cast<size_t>(c.offset) + 20, c.comment);
        testsupport::FakeVolumeIO volume(bytes);
        for (const int32_t count : {1, 2}) {
            const tagRawScanBuffer buffer{0, bytes.data(), count, 512, &volume};
            const tagRawSector sector{&buffer, bytes.data(), 512, 0, 0, count * 512};
            int32_t end = 0;
            EXPECT_EQ(zipformat::FindEndOfCentralDirectory(sector, end), c.found) << count;
            if (c.found) {
                EXPECT_EQ(end, c.end) << count;
            }
        }
    }
    // The first of two records.
    std::vector<uint8_t> two(1024, 0);
    PutEnd(two, 300);
    PutEnd(two, 40);
    testsupport::FakeVolumeIO volume(two);
    const tagRawScanBuffer buffer{0, two.data(), 2, 512, &volume};
    const tagRawSector sector{&buffer, two.data(), 512, 0, 0, 1024};
    int32_t end = 0;
    ASSERT_TRUE(zipformat::FindEndOfCentralDirectory(sector, end));
    EXPECT_EQ(end, 62);
}

TEST(KZIPFileType, AnEndRecordCutByTheBufferIsReadOnFromTheVolume)
{
    // A record whose signature starts in the buffer's last 8 bytes: the rest comes from the volume; when the volume
    // cannot read it, only a signature that the buffer holds whole ends the file, without its comment.
    struct Case {
        const char* what;
        int32_t offset;
        bool fail;       // the sector after the buffer cannot be read
        bool found;
        int32_t end;
    };
    const Case cases[] = {
        {"signature whole, comment length past the buffer", 500, false, true, 500 + 22 + 300},
        {"signature whole, the volume fails", 500, true, true, 522},
        {"signature cut", 506, false, true, 506 + 22 + 300},
        {"signature cut, the volume fails", 506, true, false, 0},
        {"four bytes of the signature, the volume fails", 508, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes(4 * 512, 0);
        PutEnd(bytes, static_cast<size_t>(c.offset));
        PutU16(bytes, static_cast<size_t>(c.offset) + 20, 300);
        testsupport::FakeVolumeIO volume(bytes);
        if (c.fail)
            volume.FailSector(1);
        const tagRawScanBuffer buffer{0, bytes.data(), 1, 512, &volume};
        const tagRawSector sector{&buffer, bytes.data(), 512, 0, 0, 512};
        int32_t end = 0;
        EXPECT_EQ(zipformat::FindEndOfCentralDirectory(sector, end), c.found);
        if (c.found) {
            EXPECT_EQ(end, c.end);
        }
    }
    // Through a whole scan: the record runs across the buffers' boundary wherever the buffers end.
    std::vector<uint8_t> v(16 * 512, 0);
    PutLocalHeader(v, 0, 10, 0, "a.txt");
    for (const size_t at : {size_t{3 * 512 - 3}, size_t{4 * 512 - 7}, size_t{4 * 512 - 20}, size_t{5 * 512 - 1}}) {
        SCOPED_TRACE(at);
        std::vector<uint8_t> w = v;
        PutEnd(w, at);
        PutU16(w, at + 20, 1000);
        for (const uint32_t chunk : {1u, 3u, 4u, 512u}) {
            EXPECT_EQ(ScanBytes(kZIP, w, 512, chunk), (Hits{{0, at + 22 + 1000}})) << chunk;
        }
    }
}

TEST(KZIPFileType, OpensOnAnArchivesFirstEntryAndEndsAtTheEndRecord)
{
    struct Case {
        const char* what;
        uint16_t version;
        uint16_t flags;
        uint16_t method;
        std::string name;
        int32_t bytesPerSector;
        uint64_t size;   // 0: no hit
    };
    const Case cases[] = {
        {"version 10, no flags", 10, 0, 0, "a.txt", 512, 1323 + 22},
        {"version 10, no flags, no name", 10, 0, 0, "", 512, 1323 + 22},
        {"deflated", 20, 0, 8, "a.txt", 512, 1323 + 22},
        {"deflated at the best compression", 20, 2, 8, "a.txt", 512, 1323 + 22},
        {"data descriptor and UTF-8 names", 20, 0x0808, 8, "a.txt", 512, 1323 + 22},
        {"encrypted", 20, 1, 8, "a.txt", 512, 1323 + 22},
        {"zip64", 45, 0, 8, "a.txt", 512, 1323 + 22},
        {"bzip2", 46, 0, 12, "a.txt", 512, 1323 + 22},
        {"version 9", 9, 0, 8, "a.txt", 512, 0},
        {"version 64", 64, 0, 8, "a.txt", 512, 0},
        {"version 276 (a high byte)", 276, 0, 8, "a.txt", 512, 0},
        {"flag 0x0010", 20, 0x10, 8, "a.txt", 512, 0},
        {"flag 0x2000 (central directory encrypted)", 20, 0x2000, 8, "a.txt", 512, 0},
        {"method 7", 20, 0, 7, "a.txt", 512, 0},
        {"no name", 20, 0, 8, "", 512, 0},
        {"a name with a zero byte", 20, 0, 8, std::string("a\0b", 3), 512, 0},
        // 1323 is a multiple of 9: the record starts a sector.
        {"sectors of 9 bytes", 10, 0, 0, "a.txt", 9, 1323 + 22},
        {"sectors of 9 bytes, deflated: the name is not in the sector", 20, 0, 8, "a.txt", 9, 0},
        {"an Office 2007 document", 20, 6, 8, "[Content_Types].xml", 512, 0},
        {"an Office 2007 document written by another suite", 20, 0x0808, 8, "_rels/.rels", 512, 0},
        {"a stored Office 2007 part first", 10, 0, 0, "[Content_Types].xml", 512, 1323 + 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> v(8 * 512, 0);
        PutLocalHeader(v, 0, c.version, c.flags, c.name);
        PutU16(v, 8, c.method);
        PutEnd(v, 1323);
        const Hits hits = ScanBytes(kZIP, v, c.bytesPerSector);
        EXPECT_EQ(hits, (c.size == 0 ? Hits{} : Hits{{0, c.size}}));
    }
    // An OpenDocument file goes to its own type; a media type that it does not know leaves a zip.
    for (const auto& [text, zip] : {std::pair{"mimetypeapplication/vnd.oasis.opendocument.text", false},
                                    std::pair{"mimetypeapplication/epub+zip", true}}) {
        SCOPED_TRACE(text);
        for (const uint16_t flags : {0, 0x0800}) {
            std::vector<uint8_t> v(8 * 512, 0);
            PutLocalHeader(v, 0, 20, flags, text);
            PutU16(v, 26, 8);
            PutEnd(v, 1323);
            EXPECT_EQ(ScanBytes(kZIP, v), (zip ? Hits{{0, 1345}} : Hits{}));
        }
    }
    // Sectors of 8 bytes cannot hold the header test.
    std::vector<uint8_t> v(64, 0);
    PutLocalHeader(v, 0, 10, 0, "");
    PutEnd(v, 16);
    EXPECT_TRUE(ScanBytes(kZIP, v, 8).empty());
}

TEST(KZIPFileType, InsideAnOpenArchiveOrDocumentOnlyAStoredPlainEntryBeginsAnother)
{
    // The entries of an archive begin with local headers too: while an archive is open, a deflated entry at a
    // sector's start is one of its own; a stored, unflagged one begins a new archive, as it always did.
    for (const uint16_t version : {20, 10}) {
        SCOPED_TRACE(version);
        std::vector<uint8_t> v(12 * 512, 0);
        PutLocalHeader(v, 0, 20, 0, "a.txt");
        PutU16(v, 8, 8);
        PutLocalHeader(v, 3 * 512, version, 0, "b.txt");
        PutU16(v, 3 * 512 + 8, version == 20 ? 8 : 0);
        PutEnd(v, 5 * 512 + 10);
        const Hits expected =
            version == 20 ? Hits{{0, 5 * 512 + 32}} : Hits{{0, 3 * 512}, {3, 2 * 512 + 32}};
        EXPECT_EQ(ScanBytes(kZIP, v), expected);
    }
    // So are the deflated entries of a document that another type takes; a deflated archive after the document's
    // end record is one.
    for (const char* first : {"[Content_Types].xml", "mimetypeapplication/vnd.oasis.opendocument.text"}) {
        SCOPED_TRACE(first);
        std::vector<uint8_t> v(12 * 512, 0);
        PutLocalHeader(v, 0, 20, 0x0800, first);
        if (first[0] == 'm')
            PutU16(v, 26, 8);
        PutLocalHeader(v, 2 * 512, 20, 0x0800, "content.xml");
        PutU16(v, 2 * 512 + 8, 8);
        PutEnd(v, 3 * 512 + 10);
        PutLocalHeader(v, 5 * 512, 20, 0, "a.txt");
        PutU16(v, 5 * 512 + 8, 8);
        PutEnd(v, 7 * 512 + 10);
        EXPECT_EQ(ScanBytes(kZIP, v), (Hits{{5, 2 * 512 + 32}}));
    }
}

TEST(KZIPFileType, AnEndRecordThatRunsIntoTheNextSectorStillEndsTheFile)
{
    // Record at offset 500 of sector 1: its 22 bytes end 10 bytes into sector 2, which belongs to the file no more.
    std::vector<uint8_t> v(8 * 512, 0);
    PutLocalHeader(v, 0, 10, 0, "a.txt");
    PutEnd(v, 512 + 500);
    PutLocalHeader(v, 4 * 512, 10, 0, "b.txt");
    PutEnd(v, 4 * 512 + 300);
    EXPECT_EQ(ScanBytes(kZIP, v), (Hits{{0, 512 + 522}, {4, 322}}));
}

TEST(KZIPFileType, ASecondHeaderEndsAnUnendedArchive)
{
    // The first archive has no end record: the next header ends it, when it has reached 256 bytes.
    std::vector<uint8_t> v(12 * 512, 0);
    PutLocalHeader(v, 0, 10, 0, "a.txt");
    PutLocalHeader(v, 3 * 512, 10, 0, "b.txt");
    PutEnd(v, 5 * 512 + 10);
    EXPECT_EQ(ScanBytes(kZIP, v), (Hits{{0, 3 * 512}, {3, 2 * 512 + 32}}));

    // With 128-byte sectors, an archive of one sector is below the threshold when the next header ends it.
    std::vector<uint8_t> small(8 * 128, 0);
    PutLocalHeader(small, 0, 10, 0, "a");
    PutLocalHeader(small, 128, 10, 0, "b");
    PutEnd(small, 128 * 4);
    EXPECT_EQ(ScanBytes(kZIP, small, 128), (Hits{{1, 3 * 128 + 22}}));
}

TEST(KOffice2007FileType, HeaderIsTheFirstEntryAsOfficeSuitesWriteIt)
{
    struct Case {
        const char* what;
        uint16_t version;
        uint16_t flags;
        const char* name;
        int32_t bytesPerSector;
        bool found;
    };
    const Case cases[] = {
        {"as written", 20, 6, "[Content_Types].xml", 512, true},
        {"name in another case", 20, 6, "[CONTENT_TYPES].XML", 512, true},
        {"flags 0", 20, 0, "[Content_Types].xml", 512, true},
        {"flags 8", 20, 8, "[Content_Types].xml", 512, true},
        {"relationships first, data descriptor and UTF-8 names", 20, 0x0808, "_rels/.rels", 512, true},
        {"relationships first, flags 6", 20, 6, "_rels/.rels", 512, true},
        {"relationships in another case", 20, 0x0808, "_RELS/.RELS", 512, true},
        {"version 10", 10, 6, "[Content_Types].xml", 512, false},
        {"version 10, relationships first", 10, 0x0808, "_rels/.rels", 512, false},
        {"encrypted", 20, 1, "[Content_Types].xml", 512, false},
        {"flag 0x0010", 20, 0x10, "_rels/.rels", 512, false},
        {"another first entry", 20, 6, "docProps/app.xml", 512, false},
        {"a longer name", 20, 0x0808, "_rels/.rels.bak", 512, false},
        {"sectors of 51 bytes", 20, 6, "[Content_Types].xml", 51, true},
        {"sectors of 51 bytes, relationships first", 20, 0x0808, "_rels/.rels", 51, true},
        {"sectors of 50 bytes", 20, 6, "[Content_Types].xml", 50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t bytes = static_cast<size_t>(c.bytesPerSector);
        std::vector<uint8_t> v(20 * bytes + 512, 0);
        PutLocalHeader(v, 0, c.version, c.flags, c.name);
        PutText(v, 10 * bytes + 3, "word/document.xml");
        PutEnd(v, 12 * bytes + 2);
        v.resize(v.size() - v.size() % bytes);
        const Hits hits = ScanBytes(kDOCX, v, c.bytesPerSector);
        EXPECT_EQ(hits, (c.found ? Hits{{0, 12 * bytes + 24}} : Hits{}));
    }
}

TEST(KOffice2007FileType, InsideAnOpenDocumentOnlyTheFirstEntryAsAlwaysBeginsAnother)
{
    // One office suite writes "[Content_Types].xml" as the last entry: while a document is open, a local header
    // of another form at a sector's start is one of its entries. Flags 6 begin a new document, as they always did.
    for (const uint16_t flags : {0x0808, 6}) {
        SCOPED_TRACE(flags);
        std::vector<uint8_t> v(12 * 512, 0);
        PutLocalHeader(v, 0, 20, 0x0808, "_rels/.rels");
        PutText(v, 200, "word/document.xml");
        PutLocalHeader(v, 3 * 512, 20, flags, "[Content_Types].xml");
        PutEnd(v, 5 * 512 + 10);
        const Hits expected = flags == 6 ? Hits{{0, 3 * 512}} : Hits{{0, 5 * 512 + 32}};
        EXPECT_EQ(ScanBytes(kDOCX, v), expected);
    }
}

TEST(KOffice2007FileType, ClassifiesByTheFirstPartNameOfTheFile)
{
    struct Case {
        const char* what;
        std::vector<std::pair<size_t, std::string>> names;   // byte offset in the file, text
        int32_t type;                                        // -1: no subtype reports it
    };
    const Case cases[] = {
        {"word", {{700, "word/document.xml"}}, kDOCX},
        {"workbook", {{700, "xl/worksheets/sheet1.xml"}}, kXLSX},
        {"presentation", {{700, "PPT/SLIDES/slide1.xml"}}, kPPTX},
        {"first offset wins", {{700, "xl/workbook.xml"}, {900, "word/styles.xml"}}, kXLSX},
        {"first sector wins", {{1100, "ppt/media/image1.png"}, {1600, "word/document.xml"}}, kPPTX},
        {"name across two sectors of one buffer", {{1024 - 5, "word/settings.xml"}}, kDOCX},
        {"no part name", {{700, "docProps/app.xml"}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> v(16 * 512, 0);
        PutLocalHeader(v, 0, 20, 6, "[Content_Types].xml");
        for (const auto& [at, text] : c.names)
            PutText(v, at, text);
        PutEnd(v, 5 * 512 + 100);
        for (const int32_t index : {kDOCX, kXLSX, kPPTX}) {
            const Hits hits = ScanBytes(index, v);
            EXPECT_EQ(hits, (index == c.type ? Hits{{0, 5 * 512 + 122}} : Hits{})) << index;
        }
    }
}

TEST(KOffice2007FileType, AFileKeepsItsCodeAcrossBuffers)
{
    // A Word document opens in one buffer; the next buffer, where it ends, names presentation parts (as an
    // embedded deck would). The code found first stays with the file. Its successor starts unclassified.
    std::vector<uint8_t> v(16 * 512, 0);
    PutLocalHeader(v, 2 * 512, 20, 6, "[Content_Types].xml");
    PutText(v, 3 * 512 + 40, "word/document.xml");
    PutText(v, 4 * 512 + 40, "ppt/slides/slide1.xml");
    PutEnd(v, 5 * 512 + 100);
    PutLocalHeader(v, 8 * 512, 20, 6, "[Content_Types].xml");
    PutText(v, 8 * 512 + 200, "xl/workbook.xml");
    PutEnd(v, 9 * 512);
    for (const uint32_t chunk : {4u, 512u}) {
        SCOPED_TRACE(chunk);
        EXPECT_EQ(ScanBytes(kDOCX, v, 512, chunk), (Hits{{2, 3 * 512 + 122}}));
        EXPECT_EQ(ScanBytes(kPPTX, v, 512, chunk), Hits{});
        EXPECT_EQ(ScanBytes(kXLSX, v, 512, chunk), (Hits{{8, 512 + 22}}));
    }
}

TEST(KOffice2007FileType, ANewHeaderReportsTheOpenFileWithItsOwnCode)
{
    std::vector<uint8_t> v(16 * 512, 0);
    PutLocalHeader(v, 0, 20, 6, "[Content_Types].xml");
    PutText(v, 100, "word/document.xml");
    PutLocalHeader(v, 3 * 512, 20, 6, "[Content_Types].xml");
    PutText(v, 3 * 512 + 100, "xl/workbook.xml");
    PutEnd(v, 4 * 512);
    EXPECT_EQ(ScanBytes(kDOCX, v), (Hits{{0, 3 * 512}}));
    EXPECT_EQ(ScanBytes(kXLSX, v), (Hits{{3, 512 + 22}}));
}

TEST(KOffice2007FileType, ClassifyingReadsNothingPastTheBytesItHas)
{
    // A name that runs past the available bytes does not match; one inside them does.
    const std::string name = "word/document.xml";
    std::vector<uint8_t> bytes(name.begin(), name.end());
    for (int64_t available = 0; available <= static_cast<int64_t>(name.size()); ++available) {
        std::vector<uint8_t> exact(bytes.begin(), bytes.begin() + available);
        const int32_t code = KOffice2007FileType::ClassifyParts(exact.data(), 512, available);
        EXPECT_EQ(code, available == static_cast<int64_t>(name.size()) ? KOffice2007FileType::kWord
                                                                       : KOffice2007FileType::kUnknown);
    }
    // At the last sector of a buffer, a name that would continue into the next buffer is not seen.
    std::vector<uint8_t> v(4 * 512, 0);
    PutLocalHeader(v, 0, 20, 6, "[Content_Types].xml");
    PutText(v, 2 * 512 - 4, "word");
    PutText(v, 2 * 512, "/document.xml");
    PutEnd(v, 3 * 512);
    EXPECT_EQ(ScanBytes(kDOCX, v, 512, 2), Hits{});
    EXPECT_EQ(ScanBytes(kDOCX, v, 512, 4), (Hits{{0, 3 * 512 + 22}}));
}

TEST(KOffice2007FileType, SizesAboveTheOldTwentyMebibytesAreWhole)
{
    // The end record lies 30 MiB after the header; the sectors between were never seen (the pass skipped them).
    std::vector<uint8_t> first(4 * 512, 0);
    PutLocalHeader(first, 0, 20, 6, "[Content_Types].xml");
    PutText(first, 200, "ppt/presProps.xml");
    std::vector<uint8_t> last(4 * 512, 0);
    PutEnd(last, 0);
    testsupport::FakeVolumeIO volume(first);
    const uint64_t lastSector = 30 * 1024 * 2;
    const tagRawScanBuffer a{0, first.data(), 4, 512, &volume};
    const tagRawScanBuffer b{lastSector, last.data(), 4, 512, &volume};
    TypePtr type = MakeType(kPPTX);
    type->BeginScan();
    testsupport::HitList hits;
    type->ScanThisFileType(&a, &hits);
    type->ScanThisFileType(&b, &hits);
    EXPECT_EQ(Found(hits.hits), (Hits{{0, 30 * 1024 * 1024 + 22}}));
}

TEST(KOpenDocumentScanner, TellsTheKindFromTheStoredMediaType)
{
    struct Case {
        const char* text;   // at offset 30
        uint16_t version;
        uint16_t flags;
        int32_t code;
    };
    const Case cases[] = {
        {"mimetypeapplication/vnd.oasis.opendocument.text", 20, 0, KOpenDocumentScanner::kText},
        {"mimetypeapplication/vnd.oasis.opendocument.text-template", 20, 0, KOpenDocumentScanner::kText},
        {"mimetypeapplication/vnd.oasis.opendocument.text-master", 20, 0, KOpenDocumentScanner::kText},
        {"mimetypeapplication/vnd.oasis.opendocument.spreadsheet", 20, 0, KOpenDocumentScanner::kSpreadsheet},
        {"mimetypeapplication/vnd.oasis.opendocument.presentation", 20, 0, KOpenDocumentScanner::kPresentation},
        {"mimetypeapplication/vnd.oasis.opendocument.graphics", 20, 0, KOpenDocumentScanner::kGraphics},
        {"mimetypeapplication/vnd.sun.xml.base", 20, 0, KOpenDocumentScanner::kDatabase},
        {"MIMETYPEApplication/VND.OASIS.OpenDocument.Text", 20, 0, KOpenDocumentScanner::kText},
        {"mimetypeapplication/vnd.oasis.opendocument.base", 20, 0, KOpenDocumentScanner::kNone},
        {"mimetypeapplication/vnd.oasis.opendocument.tex", 20, 0, KOpenDocumentScanner::kNone},
        {"mimetypeapplication/vnd.oasis.opendocument.text", 20, 0x0800, KOpenDocumentScanner::kText},
        {"mimetypeapplication/vnd.oasis.opendocument.text", 20, 0x0808, KOpenDocumentScanner::kNone},
        {"mimetypeapplication/vnd.oasis.opendocument.text", 20, 0x0008, KOpenDocumentScanner::kNone},
        {"mimetypeapplication/vnd.oasis.opendocument.text", 20, 0x0002, KOpenDocumentScanner::kNone},
        {"mimetypeapplication/vnd.oasis.opendocument.text", 10, 0, KOpenDocumentScanner::kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<uint8_t> sector(512, 0);
        PutLocalHeader(sector, 0, c.version, c.flags, c.text);
        EXPECT_EQ(zipformat::OpenDocumentKind(sector.data()), c.code);
    }
}

TEST(KOpenDocumentScanner, EachFileKeepsItsHeadersCode)
{
    // An ods header ends an unended odt; the odt keeps its code. An odg opens in one buffer and ends in the next.
    std::vector<uint8_t> v(16 * 512, 0);
    PutLocalHeader(v, 0, 20, 0, "mimetypeapplication/vnd.oasis.opendocument.text");
    PutLocalHeader(v, 2 * 512, 20, 0, "mimetypeapplication/vnd.oasis.opendocument.spreadsheet");
    PutEnd(v, 3 * 512 + 40);
    PutLocalHeader(v, 6 * 512, 20, 0, "mimetypeapplication/vnd.oasis.opendocument.graphics");
    PutEnd(v, 9 * 512 + 40);
    for (const uint32_t chunk : {8u, 512u}) {
        SCOPED_TRACE(chunk);
        EXPECT_EQ(ScanBytes(kODT, v, 512, chunk), (Hits{{0, 1024}}));
        EXPECT_EQ(ScanBytes(kODS, v, 512, chunk), (Hits{{2, 512 + 62}}));
        EXPECT_EQ(ScanBytes(kODG, v, 512, chunk), (Hits{{6, 3 * 512 + 62}}));
        EXPECT_EQ(ScanBytes(kODP, v, 512, chunk), Hits{});
    }
    // Sectors of 256 bytes cannot hold the header test.
    std::vector<uint8_t> small(8 * 256, 0);
    PutLocalHeader(small, 0, 20, 0, "mimetypeapplication/vnd.oasis.opendocument.text");
    PutEnd(small, 3 * 256);
    EXPECT_TRUE(ScanBytes(kODT, small, 256).empty());
}

// ---------------------------------------------------------------------------------------------------------------
// The corpus: documents written by LibreOffice, Info-ZIP and the builders of tests/corpus/make-office.sh.

namespace {

struct Expected {
    const char* file;
    int32_t type;
    uint64_t size;   // 0: the whole file, byte for byte
};

// Every file that the family's rules accept, with its type and the size reported: every one is found at its start
// with its exact size. Compound files end with the last sector their FAT uses.
const Expected kAccepted[] = {
    {"letter.doc", kDOC, 0},              // LibreOffice
    {"letter-4k.doc", kDOC, 0},           // built, 4096-byte sectors
    {"table.xls", kXLS, 0},               // LibreOffice
    {"deck.ppt", kPPT, 0},                // LibreOffice, a 442 KiB thumbnail in its summary
    {"drawing.vsd", kVSD, 0},             // built
    {"plan.mpp", kMPP, 0},                // built
    {"leaflet.pub", kPUB, 0},             // built
    {"letter.docx", kDOCX, 0},            // LibreOffice: "_rels/.rels" first, flags 0x0808
    {"table.xlsx", kXLSX, 0},
    {"deck.pptx", kPPTX, 0},
    {"letter-office.docx", kDOCX, 0},     // LibreOffice's content, repacked: "[Content_Types].xml" first, flags 6
    {"table-office.xlsx", kXLSX, 0},
    {"deck-office.pptx", kPPTX, 0},
    {"letter.odt", kODT, 0},              // LibreOffice: "mimetype" flagged 0x0800 (UTF-8 names)
    {"letter.ott", kODT, 0},              // a text template counts as text
    {"table.ods", kODS, 0},
    {"deck.odp", kODP, 0},
    {"drawing.odg", kODG, 0},
    {"letter-flags0.odt", kODT, 0},       // LibreOffice's content, repacked without flags
    {"letter-flags0.ott", kODT, 0},
    {"table-flags0.ods", kODS, 0},
    {"deck-flags0.odp", kODP, 0},
    {"drawing-flags0.odg", kODG, 0},
    {"base-sun.odb", kODB, 0},            // built
    {"base-oasis.odb", kZIP, 0},          // built; its media type is none of the OpenDocument rules': a zip
    {"plain-stored.zip", kZIP, 0},        // Info-ZIP; its end record runs 8 bytes into the file's last sector
    {"plain-comment.zip", kZIP, 0},       // Info-ZIP, stored, with a 39-byte comment
    {"plain-deflated.zip", kZIP, 0},      // Info-ZIP -9: version 20, flags 2
    {"plain-deflated-comment.zip", kZIP, 0},   // Info-ZIP, default level: flags 0, with a comment
    {"plain-tail.zip", kZIP, 0},          // Info-ZIP; the end record starts 3 bytes before a sector's end
};

struct Rejected {
    const char* file;
    const char* why;
};

// Files of the family's formats that no type of the family reports, and why.
const Rejected kRejected[] = {
    {"nosummary.doc", "compound file with WordDocument but no \\x05SummaryInformation stream: code 1, no subtype"},
};

}  // namespace

TEST(OfficeCorpus, EveryAcceptedFileIsFoundWithItsSizeAndNothingElse)
{
    const std::vector<testsupport::CorpusFile> files = testsupport::LoadCorpusFolder("office");
    ASSERT_FALSE(files.empty()) << "tests/corpus/office is missing";
    std::map<std::string, const testsupport::CorpusFile*> byName;
    for (const auto& f : files)
        byName[f.name] = &f;
    // Every corpus file is in exactly one of the two tables.
    std::map<std::string, int> listed;
    for (const Expected& e : kAccepted)
        ++listed[e.file];
    for (const Rejected& r : kRejected)
        ++listed[r.file];
    for (const auto& f : files)
        EXPECT_EQ(listed[f.name], 1) << f.name;
    EXPECT_EQ(listed.size(), files.size());

    for (const uint32_t bytesPerSector : {512u, 4096u}) {
        SCOPED_TRACE(bytesPerSector);
        std::vector<testsupport::PlacedFile> placed;
        std::vector<uint8_t> image = testsupport::AssembleVolume(files, bytesPerSector, 0x0FF1CE, placed);
        std::map<std::string, uint64_t> startOf;
        for (const auto& p : placed)
            startOf[p.name] = p.firstSector;
        testsupport::FakeVolumeIO volume(image, bytesPerSector);
        const uint64_t total = image.size() / bytesPerSector;
        for (const int32_t index : kFamily) {
            SCOPED_TRACE(index);
            TypePtr type = MakeType(index);
            Hits expected;
            for (const Expected& e : kAccepted) {
                if (e.type != index)
                    continue;
                const uint64_t size = e.size != 0 ? e.size : byName.at(e.file)->bytes.size();
                expected.emplace_back(startOf.at(e.file), size);
            }
            std::sort(expected.begin(), expected.end());   // hits come in volume order
            const Hits found = Found(testsupport::ScanVolumeWithType(*type, volume, total, bytesPerSector));
            EXPECT_EQ(found, expected);
            // The saved bytes: the whole original at the start of every hit (byte-identical when the size is exact).
            for (const Expected& e : kAccepted) {
                if (e.type != index)
                    continue;
                const std::vector<uint8_t>& original = byName.at(e.file)->bytes;
                const uint64_t at = startOf.at(e.file) * bytesPerSector;
                const uint64_t size = e.size != 0 ? e.size : original.size();
                const uint64_t same = std::min<uint64_t>(size, original.size());
                EXPECT_TRUE(std::equal(original.begin(), original.begin() + static_cast<ptrdiff_t>(same),
                                       image.begin() + static_cast<ptrdiff_t>(at)))
                    << e.file;
                if (e.type >= kDOC && e.type <= kPUB) {
                    EXPECT_GE(size, original.size()) << e.file << ": the hit must hold the whole file";
                }
            }
        }
    }
}

TEST(OfficeCorpus, SmallBuffersFindTheSameFiles)
{
    // Buffers of 3 sectors: every file but the smallest spans several, so an open file and its code carry over.
    const std::vector<testsupport::CorpusFile> files = testsupport::LoadCorpusFolder("office");
    ASSERT_FALSE(files.empty());
    std::vector<testsupport::PlacedFile> placed;
    std::vector<uint8_t> image = testsupport::AssembleVolume(files, 512, 77, placed);
    testsupport::FakeVolumeIO volume(image);
    for (const int32_t index : kFamily) {
        SCOPED_TRACE(index);
        TypePtr type = MakeType(index);
        const Hits big = Found(testsupport::ScanVolumeWithType(*type, volume, image.size() / 512, 512));
        const Hits small = Found(testsupport::ScanVolumeWithType(*type, volume, image.size() / 512, 512, 3));
        EXPECT_EQ(small, big);
        EXPECT_FALSE(big.empty());
    }
}
