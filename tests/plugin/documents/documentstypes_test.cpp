// The document, mail, archive and database types: header tests and end searches on synthetic sectors, and the
// corpus of documents, archives and database headers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imageshelpers.h"
#include "plugin/documents/kpdffiletype.h"

using corpuscheck::Hits;
using corpuscheck::ScanBytes;
using corpuscheck::ScanOptions;
using namespace corpuscheck;  // Bytes and the field writers

namespace {

// Factory indices.
constexpr int32_t kHLP = 27, kCHM = 28, kPDF = 29, kPST = 30, kDBX = 31, kDWG = 32, kCDR = 34, kRAR = 48, kCAB = 49,
                  kMDB = 50, kMDF = 51;

// Filled with blanks, not zeros: a 32-bit field that a case leaves unset reads as 0x20202020, so a
// test that needs a zero field must write it.
Bytes Sector(size_t bytes = 512)
{
    return Bytes(bytes, 0x20);
}

const uint8_t kChmGuid[16] = {0x10, 0xFD, 0x01, 0x7C, 0xAA, 0x7B, 0xD0, 0x11,
                              0x9E, 0x0C, 0x00, 0xA0, 0xC9, 0x22, 0xE6, 0xEC};

// Builds a header whose field at 56 points to a section, and the file's length lies 8 bytes into
// that section. The section is written only where its 12 bytes fit. All else stays zero, including
// bytes 60 to 63 just above the offset.
Bytes Chm(uint32_t section, uint32_t size, size_t bytes = 512)
{
    Bytes b(bytes, 0);
    PutText(b, 0, "ITSF");
    std::memcpy(b.data() + 24, kChmGuid, 16);
    std::memcpy(b.data() + 40, kChmGuid, 16);
    // The second GUID is the first with its leading byte raised from 0x10 to 0x11.
    b[40] = 0x11;
    PutU32LE(b, 56, section);
    if (section + 12 <= bytes) {
        PutU32LE(b, section, 0x1FE);
        PutU32LE(b, section + 8, size);
    }
    return b;
}

}  // namespace

TEST(DocumentTypes, SectorsSmallerThanTheHeaderAreNotLookedAt)
{
    // The third column is the smallest usable sector: CHM's 257 agrees with the 256-byte sector
    // that gives no hit in the next test. The last is the expected size where a length field gives
    // it, else 0.
    const corpuscheck::MinimumCase cases[] = {
        {kHLP, "hlp-synthetic.hlp", 17, 1536},  {kCHM, "chm-synthetic.chm", 257, 2560},
        {kPDF, "pdf-linearized.pdf", 9, 0},     {kPST, "pst-unicode.pst", 192, 4096},
        {kDBX, "dbx-synthetic.dbx", 128, 6144}, {kDWG, "dwg-synthetic.dwg", 11, 0},
        {kCDR, "cdr-synthetic.cdr", 17, 1034},  {kRAR, "rar4-stored.rar", 9, 0},
        {kCAB, "cab-stored.cab", 17, 2259},     {kMDB, "mdb-jet.mdb", 41, 0},
        {kMDF, "mdf-synthetic.mdf", 105, 0},
    };
    for (const corpuscheck::MinimumCase& c : cases)
        corpuscheck::CheckMinimumSectorSize("documents", c);
}

TEST(LengthFieldDocumentTypes, HeaderFieldsAndLengths)
{
    struct Case {
        const char* what;
        int32_t type;
        Bytes sector;
        Hits hits;
    };
    auto hlp = [](uint32_t size) {
        Bytes b = Sector();
        PutU32LE(b, 0, 0x00035F3F);
        PutU32LE(b, 12, size);
        return b;
    };
    // Both places may hold the length and the larger one counts, compared as signed 32-bit values:
    // 0x80000000 at 184 is negative, so 0x00100000 at 168 wins.
    auto pst = [](uint32_t at168, uint32_t at184) {
        Bytes b = Sector();
        PutText(b, 0, "!BDN");
        PutU32LE(b, 168, at168);
        PutU32LE(b, 184, at184);
        return b;
    };
    // The field leaves out 4096 bytes that the reported size adds: 20000 gives 24096. With
    // 0x7FFFF800 the sum is 2147485696, past the signed 32-bit range, and there is no hit.
    auto dbx = [](uint32_t field) {
        static const uint8_t kId[16] = {0xCF, 0xAD, 0x12, 0xFE, 0xC5, 0xFD, 0x74, 0x6F,
                                        0x66, 0xE3, 0xD1, 0x11, 0x9A, 0x4E, 0x00, 0xC0};
        Bytes b = Sector();
        std::memcpy(b.data(), kId, 16);
        PutU32LE(b, 124, field);
        return b;
    };
    // The RIFF length does not count its own 8-byte chunk header, so 3000 is reported as 3008.
    // 0x7FFFFFFC plus 8 passes 2 GiB and is refused.
    auto cdr = [](const char* form, uint32_t riff) {
        Bytes b = Sector();
        PutText(b, 0, "RIFF");
        PutU32LE(b, 4, riff);
        PutText(b, 8, form);
        PutText(b, 12, "vrsn");
        return b;
    };
    auto cab = [](uint32_t reserved, uint32_t size) {
        Bytes b = Sector();
        PutText(b, 0, "MSCF");
        PutU32LE(b, 4, reserved);
        PutU32LE(b, 8, size);
        return b;
    };
    // Makes the two GUIDs equal. In spite of the variable's name this header is accepted; only the
    // 0x12 below is refused.
    Bytes chmBadGuid = Chm(96, 5000);
    chmBadGuid[40] = 0x10;
    Bytes chmOtherGuid = Chm(96, 5000);
    chmOtherGuid[40] = 0x12;
    // Byte 60 lies just above the 32-bit offset at 56. Setting it must refuse the file, although
    // the low half still says 96.
    Bytes chmHighBits = Chm(96, 5000);
    chmHighBits[60] = 1;
    // The section offset may be at most 232. At 233 the section would still fit in the 512-byte
    // sector, so the limit does not come from the sector's end.
    const Case cases[] = {
        {"hlp", kHLP, hlp(70000), {{0, 70000}}},
        {"chm, section at 96", kCHM, Chm(96, 5000), {{0, 5000}}},
        {"chm, section at 232", kCHM, Chm(232, 5000), {{0, 5000}}},
        {"chm, section at 233", kCHM, Chm(233, 5000), {}},
        {"chm, the first GUID twice", kCHM, chmBadGuid, {{0, 5000}}},
        {"chm, another second GUID", kCHM, chmOtherGuid, {}},
        {"chm, section offset with high bits", kCHM, chmHighBits, {}},
        {"pst, ANSI size", kPST, pst(0x00100000, 0), {{0, 0x00100000}}},
        {"pst, Unicode size", kPST, pst(0x400, 0x00200000), {{0, 0x00200000}}},
        {"pst, the larger as signed values", kPST, pst(0x00100000, 0x80000000), {{0, 0x00100000}}},
        {"dbx", kDBX, dbx(20000), {{0, 24096}}},
        {"dbx, 2 GiB with its header", kDBX, dbx(0x7FFFF800), {}},
        {"cdr, CDR9", kCDR, cdr("CDR9", 3000), {{0, 3008}}},
        {"cdr, CDrA", kCDR, cdr("CDrA", 3000), {{0, 3008}}},
        {"cdr, other form", kCDR, cdr("CDX9", 3000), {}},
        {"cdr, 2 GiB with its chunk header", kCDR, cdr("CDR9", 0x7FFFFFFC), {}},
        {"cab", kCAB, cab(0, 9000), {{0, 9000}}},
        {"cab, reserved field set", kCAB, cab(1, 9000), {}},
        {"cab, negative length", kCAB, cab(0, 0x80000000), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ScanBytes(c.type, c.sector), c.hits);
    }
    ScanOptions small;
    small.bytesPerSector = 256;
    // The same header gives a hit in a 512-byte sector. Here its section ends at byte 108, well
    // inside the 256 bytes, so the sector's size alone is what refuses it.
    EXPECT_EQ(ScanBytes(kCHM, Chm(96, 5000, 256), small), Hits{});
}

TEST(PdfType, LinearizedLengthIsReadInsideTheSectorOnly)
{
    struct Case {
        const char* text;
        int64_t length;
    };
    // Blanks and one sign may come before the digits, and the first other character ends them.
    // Values too large for 64 bits stop at the nearest limit instead of wrapping. The result is 0
    // both when "/L " is missing and when no number follows it; "/Length" does not match, since an
    // "e" follows its "/L".
    const Case cases[] = {
        {"<< /Linearized 1 /L 123456 /H [ 1 2 ] >>", 123456},
        {"/L   -42 ", -42},
        {"/L +77/", 77},
        {"/L\t5", 0},      // only "/L " with a space
        {"/Length 5 /L x", 0},
        {"/L 99999999999999999999", INT64_MAX},
        {"/L -99999999999999999999", INT64_MIN},
        {"/L 9223372036854775807", INT64_MAX},
        {"no number here", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const size_t n = std::strlen(c.text);
        // A block of exactly the text's bytes: nothing after it is read.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[n]);
        // The terminating zero is left out on purpose, so the parser has only the length to stop
        // it, and a memory checker can catch a read past the block.
        std::memcpy(exact.get(), c.text, n);
        EXPECT_EQ(KPDFFileType::LinearizedLength(exact.get(), static_cast<int32_t>(n)), c.length);
    }
    // Digits run to the sector's end, and a zero byte ends the text searched.
    const uint8_t tail[] = {'/', 'L', ' ', '7', '7', '7'};
    // The array holds three sevens but the length admits two, so 777 here would mean a read past
    // the given end.
    EXPECT_EQ(KPDFFileType::LinearizedLength(tail, 5), 77);
    const uint8_t zero[] = {'a', 0, '/', 'L', ' ', '9'};
    EXPECT_EQ(KPDFFileType::LinearizedLength(zero, 6), 0);
}

TEST(PdfType, LinearizedOrSearchedToItsEnd)
{
    // The text in first follows directly on the 9-byte version line, and an eofAt of 0 leaves the
    // end marker out.
    auto pdf = [](const std::string& first, size_t eofAt) {
        Bytes b(16 * 512, 0x20);
        PutText(b, 0, "%PDF-1.4\n" + first);
        if (eofAt != 0)
            PutText(b, eofAt, "%%EOF\n");
        return b;
    };
    struct Case {
        const char* what;
        Bytes file;
        Hits hits;
    };
    // A stated length is taken without looking for the end: 123456 is far more than the 8192 bytes
    // of the image. It is cut at 0x40000000 (1073741824). A length too small or negative gives no
    // hit and does not fall back to the marker at 3000. Without one, the size runs through the
    // marker's line end: 5120 + 100 + 6 = 5226.
    const Case cases[] = {
        {"linearized", pdf("<< /Linearized 1 /L 123456 >>", 3000), {{0, 123456}}},
        {"linearized beyond the old 10 MiB maximum", pdf("<< /Linearized 1 /L 99999999 >>", 3000), {{0, 99999999}}},
        {"linearized beyond the maximum: cut", pdf("<< /Linearized 1 /L 1200000000 >>", 3000), {{0, 0x40000000}}},
        {"/L too small: no hit, and the file is closed", pdf("/L 300", 3000), {}},
        {"/L negative", pdf("/L -3000", 3000), {}},
        {"end at 100 of the eleventh sector", pdf("", 10 * 512 + 100), {{0, 10 * 512 + 106}}},
        {"end below the threshold", pdf("", 400), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ScanBytes(kPDF, c.file), c.hits);
    }
    // A file whose end is never found is reported where the next one begins.
    Bytes two = pdf("", 0);
    // The second header, at byte 3072, closes the first file at exactly 6 sectors. The second
    // file's own marker ends at 4624, which is 3 * 512 + 16 bytes after its start.
    PutText(two, 6 * 512, "%PDF-1.5\n");
    PutText(two, 9 * 512 + 10, "%%EOF\n");
    EXPECT_EQ(ScanBytes(kPDF, two), (Hits{{0, 6 * 512}, {6, 3 * 512 + 16}}));
}

TEST(PdfType, IncrementalUpdatesBelongToTheFile)
{
    // A first version ending at 3000 + 6, then what follows it from 3006 on.
    auto pdf = [](const std::string& after, const std::string& first = "") {
        // Zeros follow the last marker, so nothing after it can pass for another update. The 16384
        // bytes leave room for an update with 3000 bytes of padding.
        Bytes b(32 * 512, 0);
        PutText(b, 0, "%PDF-1.4\n" + first);
        PutText(b, 3000, "%%EOF\n" + after);
        return b;
    };
    const std::string update = "4 0 obj\n<< /Type /Page >>\nendobj\nxref\n0 1\ntrailer\n<< /Prev 9 >>\nstartxref\n9\n";
    // The update is 76 bytes long, so the file with one update ends at 3006 + 76 + 6 = 3088.
    const int64_t u = static_cast<int64_t>(update.size());
    const std::string padding(3000, 'x');
    struct Case {
        const char* what;
        Bytes file;
        Hits hits;
    };
    Bytes otherFile = pdf(update + padding + "%%EOF\n");
    // The new header at 3072 falls inside the first update, which runs from 3006 to 3082. The
    // first file therefore keeps its first end, and the marker ending at 6088 belongs to the
    // second file: 6088 - 3072 = 3016 bytes.
    PutText(otherFile, 6 * 512, "%PDF-1.5\n");
    // What follows an end counts as an update only if it starts with an object, a cross-reference
    // table or a trailer; "4 0 R" is a mere reference. An update extends the file only once its
    // own marker is found, otherwise the last end already found stands.
    const Case cases[] = {
        {"no update: the first end", pdf(""), {{0, 3006}}},
        {"one update", pdf(update + "%%EOF\n"), {{0, 3006 + u + 6}}},
        {"two updates, the second after blanks", pdf(update + "%%EOF\n\r\n  " + update + "%%EOF\n"),
         {{0, 3006 + u + 6 + 4 + u + 6}}},
        {"an update that starts with its cross-reference table", pdf("xref\n0 1\ntrailer\n<<>>\n%%EOF\n"),
         {{0, 3006 + 28}}},
        {"an update that starts with its trailer", pdf("trailer\n<<>>\n%%EOF\n"), {{0, 3006 + 19}}},
        {"a line end of CR LF counts whole", pdf(update + "%%EOF\r\n"), {{0, 3006 + u + 7}}},
        {"an update over several sectors", pdf(update + padding + "%%EOF\n"), {{0, 3006 + u + 3006}}},
        {"text that is no update", pdf("4 0 R\n%%EOF\n"), {{0, 3006}}},
        {"an update without its end", pdf(update), {{0, 3006}}},
        {"another file begins before the update's end", otherFile, {{0, 3006}, {6, 3006 + u + 3006 - 6 * 512}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ScanBytes(kPDF, c.file), c.hits);
        ScanOptions small;
        // With one sector per buffer, the end found so far and the search for the next one must
        // carry over from call to call.
        small.chunk = 1;
        EXPECT_EQ(ScanBytes(kPDF, c.file, small), c.hits) << "buffers of one sector";
    }
    // The update's end lies past the type's maximum, or past a sector that cannot be read: the first end.
    ScanOptions max;
    // The updated file would be 6088 bytes long, above this maximum, while the first version's
    // 3006 still fits.
    max.max = 5000;
    EXPECT_EQ(ScanBytes(kPDF, pdf(update + padding + "%%EOF\n"), max), (Hits{{0, 3006}}));
    ScanOptions failing;
    failing.chunk = 2;
    // Sector 8 holds bytes 4096 to 4607, in the middle of the padding, so the search cannot reach
    // the marker behind it.
    failing.failing = {8};
    EXPECT_EQ(ScanBytes(kPDF, pdf(update + padding + "%%EOF\n"), failing), (Hits{{0, 3006}}));
    // A linearized file: its updates follow the length it states, which must end with "%%EOF".
    EXPECT_EQ(ScanBytes(kPDF, pdf(update + "%%EOF\n", "<< /Linearized 1 /L 3006 >>")), (Hits{{0, 3006 + u + 6}}));
    // A stated length of 3006 ends just after the first marker's line, so the search goes on to
    // the update. With 3007 it ends one byte into the update, and the stated length is reported as
    // it is.
    EXPECT_EQ(ScanBytes(kPDF, pdf(update + "%%EOF\n", "<< /Linearized 1 /L 3007 >>")), (Hits{{0, 3007}}));
}

TEST(EndMarkerDocumentTypes, MarkerAcrossSectorAndBufferBoundaries)
{
    const std::string pdf = "%PDF-1.4\n";
    // The last number is how many bytes after the marker still belong to the file: a line end for
    // PDF, four bytes for DWG, none for RAR.
    const corpuscheck::MarkerType types[] = {
        {kPDF, Bytes(pdf.begin(), pdf.end()), {'%', '%', 'E', 'O', 'F'}, 1},
        {kDWG, {'A', 'C', '1', '0', '1', '8', 0, 0, 0, 0, 0},
         {0x2B, 0x84, 0xDE, 0x31, 0xD7, 0x6C, 0x60, 0x40, 0xAC, 0xDB, 0xBF, 0xF6, 0xED, 0xC3, 0x55, 0xFE}, 4},
        {kRAR, {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00, 0xCF}, {0xC4, 0x3D, 0x7B, 0x00, 0x40, 0x07, 0x00}, 0},
    };
    for (const corpuscheck::MarkerType& t : types) {
        SCOPED_TRACE(t.type);
        corpuscheck::CheckMarkerAcrossBoundaries(t);
    }
}

TEST(EndMarkerDocumentTypes, DrawingAndArchiveEdges)
{
    static const uint8_t kSentinel[16] = {0x2B, 0x84, 0xDE, 0x31, 0xD7, 0x6C, 0x60, 0x40,
                                          0xAC, 0xDB, 0xBF, 0xF6, 0xED, 0xC3, 0x55, 0xFE};
    Bytes dwg(2048, 0x20);
    // The explicit length keeps the five zero bytes, at the first of which a plain C string would
    // end.
    PutText(dwg, 0, std::string("AC1015\0\0\0\0\0", 11));
    std::memcpy(dwg.data() + 300, kSentinel, 16);
    // 300 + 16 bytes of sentinel + 4 bytes after it = 320.
    EXPECT_EQ(ScanBytes(kDWG, dwg), (Hits{{0, 320}}));
    // The sentinel in the last 20 bytes of a sector: the file ends in the next one.
    std::fill(dwg.begin() + 300, dwg.begin() + 316, 0x20);
    // The first sentinel was blanked out above because the search would stop there. This one ends
    // at 516 and the file at 520, 8 bytes into the second sector.
    std::memcpy(dwg.data() + 500, kSentinel, 16);
    EXPECT_EQ(ScanBytes(kDWG, dwg), (Hits{{0, 520}}));
    Bytes badVersion = dwg;
    // The sentinel stays in place, so the version text alone decides the refusal.
    badVersion[5] = 'x';
    EXPECT_EQ(ScanBytes(kDWG, badVersion), Hits{});

    // A RAR 5 archive is not this type's.
    Bytes rar5(1024, 0x20);
    const uint8_t signature5[] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};
    std::memcpy(rar5.data(), signature5, 8);
    // A valid end marker is present, so only the signature, with 1 instead of 0 at byte 6, can
    // keep this from being a hit.
    const uint8_t end[] = {0xC4, 0x3D, 0x7B, 0x00, 0x40, 0x07, 0x00};
    std::memcpy(rar5.data() + 600, end, 7);
    EXPECT_EQ(ScanBytes(kRAR, rar5), Hits{});
}

TEST(DatabaseTypes, StartsOnlyWithTheirLimits)
{
    Bytes jet(512 * 40, 0x20);
    // The length of 20 is needed because the text begins with a zero byte; a plain C string would
    // come out empty.
    const std::string header = std::string("\0\1\0\0Standard Jet DB\0", 20);
    for (int i = 0; i < 20; ++i)
        PutText(jet, static_cast<size_t>(i) * 1024, header);
    // Headers 1024 bytes apart lie in every second sector, 0 to 38. Each is a hit of its own with
    // size 0, as no start closes or hides the one before it.
    Hits twenty;
    for (uint64_t i = 0; i < 20; ++i)
        twenty.emplace_back(2 * i, 0);
    EXPECT_EQ(ScanBytes(kMDB, jet), twenty);
    Bytes ace = Sector();
    PutText(ace, 0, std::string("\0\1\0\0Standard ACE DB\0", 20));
    EXPECT_EQ(ScanBytes(kMDB, ace), (Hits{{0, 0}}));

    Bytes mdf(512, 0);
    PutU32LE(mdf, 0, 0x0F01);
    PutU32LE(mdf, 22, 0x00630001);
    PutU32LE(mdf, 96, 0x00080030);
    EXPECT_EQ(ScanBytes(kMDF, mdf), (Hits{{0, 0}}));
    // One nonzero byte at 12 is enough to refuse a header that was accepted a moment ago.
    mdf[12] = 1;
    EXPECT_EQ(ScanBytes(kMDF, mdf), Hits{});

    struct Limits {
        int32_t type;
        uint64_t min;
        uint64_t max;
    };
    for (const Limits& l : {Limits{kMDB, 0x500000, 0x3200000}, Limits{kMDF, 0x500000, 0x6400000}}) {
        IRawFileType* type = KRawFileTypeFactory::Instance().GetAt(l.type);
        // The sevens show whether a refused query wrote anything. Refused are a buffer of 8 bytes,
        // too small for the two 64-bit limits, the query number 1, and a null buffer; only the
        // last call may fill both values.
        uint64_t out[2] = {7, 7};
        EXPECT_EQ(type->QueryInfo(0, out, 8), 1627u);
        EXPECT_EQ(out[0], 7u);
        EXPECT_EQ(type->QueryInfo(1, out, 16), 1627u);
        EXPECT_EQ(type->QueryInfo(0, nullptr, 16), 1627u);
        EXPECT_EQ(out[1], 7u);
        EXPECT_EQ(type->QueryInfo(0, out, 16), 0u);
        EXPECT_EQ(out[0], l.min);
        EXPECT_EQ(out[1], l.max);
        // The caller owns the object that GetAt returns and must release it on each pass of the
        // loop.
        type->Release();
    }
}

namespace {

// Each row gives a file, the index of the type that must find it, the size it must report and a
// note. An index of -1 means that no type here may report the file.
const std::vector<corpuscheck::Expectation> kDocumentCorpus = {
    {"cab-mszip.cab", kCAB, 872, nullptr},
    {"cab-stored.cab", kCAB, 2259, nullptr},
    {"cdr-synthetic.cdr", kCDR, 1034, nullptr},
    {"chm-chmcmd.chm", kCHM, 10714, nullptr},
    {"chm-synthetic.chm", kCHM, 2560, nullptr},
    {"dbx-synthetic.dbx", kDBX, 6144, nullptr},
    {"dwg-synthetic.dwg", kDWG, 1431, nullptr},
    {"hlp-synthetic.hlp", kHLP, 1536, nullptr},
    {"mdb-ace.accdb", kMDB, 0, "databases are reported with size 0: the program sizes them"},
    {"mdb-jet.mdb", kMDB, 0, "size 0"},
    {"mdf-synthetic.mdf", kMDF, 0, "size 0"},
    {"pdf-linearized-update.pdf", kPDF, 1605, nullptr},
    {"pdf-linearized.pdf", kPDF, 1390, nullptr},
    {"pdf-plain.pdf", kPDF, 877, nullptr},
    {"pdf-two-updates.pdf", kPDF, 1425, nullptr},
    {"pdf-update.pdf", kPDF, 1206, nullptr},
    {"pst-ansi.pst", kPST, 3072, nullptr},
    {"pst-unicode.pst", kPST, 4096, nullptr},
    {"rar4-stored.rar", kRAR, 754, nullptr},
    {"rar5-empty.rar", -1, 0, "RAR 5 signature (1A 07 01 00): not this type's"},
};

const std::vector<int32_t> kDocumentTypes = {kHLP, kCHM, kPDF, kPST, kDBX, kDWG, kCDR, kRAR, kCAB, kMDB, kMDF};

}  // namespace

TEST(DocumentCorpus, EveryFileFoundAtItsStartWithItsSize)
{
    corpuscheck::CheckFamilyCorpus("documents", kDocumentTypes, kDocumentCorpus, 512, 0xD0C5);
}

TEST(DocumentCorpus, FourKilobyteSectors)
{
    // The table is the same as for 512-byte sectors: the reported sizes are in bytes and must not
    // depend on the sector size.
    corpuscheck::CheckFamilyCorpus("documents", kDocumentTypes, kDocumentCorpus, 4096, 0xD0C6);
}
