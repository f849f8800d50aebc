// The media and markup types over real files: the corpus of tests/corpus/media (made by make-media.sh with ffmpeg,
// LAME, sox, xmllint and small builders) laid out in a volume with filler between the files, scanned by every type
// of the family as a scan pass does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fakevolumeio.h"
#include "rawcorpus.h"
#include "plugin/krawfiletypefactory.h"

namespace {

// The values go straight to KRawFileTypeFactory::GetAt, so each must stay equal to its type's
// position in the factory. If the factory's order changes, these numbers have to change with it,
// or the rows below are checked against the wrong type.
enum TypeIndex : int32_t {
    kASF = 14, kWMA = 15, kWMV = 16, kMOV = 17, k3GP = 18, kM4A = 19, kMP4 = 20, kMP3 = 21, kWAV = 22,
    kAVI = 23, kHTML = 24, kXML = 25, kTXT = 26, kSWF = 43, kBookmark = 52,
};
// The types the test scans with. A row whose type is not listed here would still count as the
// file's line in the table, but its expectation would never be checked, so a new enumerator needs
// an entry here too.
constexpr int32_t kFamily[] = {kASF, kWMA, kWMV, kMOV, k3GP, kM4A, kMP4, kMP3, kWAV,
                               kAVI, kHTML, kXML, kTXT, kSWF, kBookmark};

// How a row's expected size is derived, and whether it expects a hit at all.
enum class Rule {
    kWhole,           // the whole file, byte for byte
    kBytes,           // `value` bytes, as the rules size it (the note says how that differs from the file)
    // When hits are matched, such a row counts as no row at all, so a hit there fails as
    // unexpected. Its use is to record the reason and to give a file that no type finds, such as
    // swf-zws.swf, its required line in the table.
    kNone,            // no hit of this type at the file: the rules do not accept it (the note says why)
};

// One expectation, identified by file, offset and type together. A file has several rows when more
// than one type finds it, or when one type hits it at more than one offset, as kMOV does in
// mov-ffmpeg.mov at 0 and 3072.
struct Row {
    const char* file;
    uint64_t at;      // where in the file the hit starts: 0, or a later sector start (then only when the sector
                      // size divides it)
    int32_t type;
    Rule rule;
    // Read only under kBytes; rows with the other rules leave it 0.
    uint64_t value;
    // Printed when the size is wrong or the hit is missing.
    const char* note;
};

// What each type of the family reports at the start of each corpus file. A type that reports anything at a
// sector where this table expects nothing of it fails the test.
const Row kExpected[] = {
    {"3gp-3gp4.3gp", 0, k3GP, Rule::kWhole, 0, "brand box 3gp4 (20 bytes), then free, mdat, moov"},
    {"3gp-3gp5.3gp", 0, k3GP, Rule::kWhole, 0, "brand box 3gp5 (32 bytes), then free, mdat, moov"},
    {"3gp-faststart.3gp", 0, k3GP, Rule::kWhole, 0, "ffmpeg's brand box, moov, free, mdat"},
    {"3gp-ffmpeg.3gp", 0, k3GP, Rule::kWhole, 0, "ffmpeg's brand box (3gp4, isom, iso2), free, mdat, moov"},
    {"asf-binary.asf", 0, kASF, Rule::kWhole, 0, "a stream of neither audio nor video"},
    {"asf-ffmpeg-video.asf", 0, kWMV, Rule::kWhole, 0, "its video stream makes it the wmv subtype's file"},
    {"asf-ffmpeg-video.asf", 0, kASF, Rule::kNone, 0, "a video stream: handed to the wmv subtype only"},
    {"avi-ffmpeg.avi", 0, kAVI, Rule::kWhole, 0, "one RIFF chunk"},
    {"avi-opendml.avi", 0, kAVI, Rule::kWhole, 0, "the RIFF chunk and two AVIX chunks"},
    {"htm-doctype.htm", 0, kHTML, Rule::kWhole, 0, "closing tag within 4096 bytes, then LF"},
    {"htm-doctype.htm", 0, kTXT, Rule::kWhole, 0, "all text"},
    {"htm-large.htm", 0, kHTML, Rule::kWhole, 0, "closing tag past the first 4096 bytes, then CR LF"},
    {"htm-large.htm", 0, kTXT, Rule::kWhole, 0, "all text"},
    {"htm-small.htm", 0, kHTML, Rule::kWhole, 0, "closing tag within 4096 bytes, then CR LF"},
    {"htm-small.htm", 0, kTXT, Rule::kWhole, 0, "all text"},
    {"htm-split-tag.htm", 0, kHTML, Rule::kWhole, 0, "closing tag across sectors 10 and 11"},
    {"htm-split-tag.htm", 0, kTXT, Rule::kWhole, 0, "all text"},
    {"htm-tag-at-sector-end.htm", 0, kHTML, Rule::kWhole, 0, "closing tag ends sector 11 exactly, CR LF in the next"},
    {"htm-tag-at-sector-end.htm", 0, kTXT, Rule::kWhole, 0, "all text"},
    {"htm-utf16-large.htm", 0, kHTML, Rule::kWhole, 0, "UTF-16, closing tag past the first 4096 units"},
    {"htm-utf16-large.htm", 0, kTXT, Rule::kNone, 0, "begins with FF FE"},
    {"htm-utf16.htm", 0, kHTML, Rule::kWhole, 0, "UTF-16, closing tag within 4096 units, then CR LF"},
    {"htm-utf16.htm", 0, kTXT, Rule::kNone, 0, "begins with FF FE"},
    {"html-bookmarks-small.html", 0, kBookmark, Rule::kNone, 0, "10 KiB: below 16384 bytes"},
    {"html-bookmarks-small.html", 0, kTXT, Rule::kWhole, 0, "all text"},
    {"html-bookmarks-split.html", 0, kBookmark, Rule::kWhole, 0, "through the last </DL><p> (across two sectors) and "
                                                              "its line end"},
    {"html-bookmarks-split.html", 0, kTXT, Rule::kWhole, 0, "all text"},
    {"html-bookmarks.html", 0, kBookmark, Rule::kWhole, 0, "through the last </DL><p> and its line end"},
    {"html-bookmarks.html", 0, kTXT, Rule::kWhole, 0, "all text"},
    {"m4a-faststart.m4a", 0, kM4A, Rule::kWhole, 0, "ffmpeg's brand box, moov, free, mdat"},
    {"m4a-ffmpeg.m4a", 0, kM4A, Rule::kWhole, 0, "ffmpeg's brand box (M4A, isom, iso2), free, mdat, moov"},
    {"m4a-itunes.m4a", 0, kM4A, Rule::kWhole, 0, "brand box M4A (32 bytes), then free, mdat, moov"},
    {"mov-faststart.mov", 0, kMOV, Rule::kWhole, 0, "ftyp qt, moov, wide, mdat"},
    {"mov-ffmpeg.mov", 0, kMOV, Rule::kWhole, 0, "ftyp qt, wide, mdat, moov"},
    {"mov-ffmpeg.mov", 3072, kMOV, Rule::kBytes, 782, "its moov box starts sector 6 and passes the first-box test"},
    {"mov-moovfirst.mov", 0, kMOV, Rule::kWhole, 0, "moov, wide, mdat"},
    {"mp3-1s.mp3", 0, kMP3, Rule::kWhole, 0, "one second: 38 frames, enough after an ID3 tag"},
    {"mp3-ffmpeg-tags.mp3", 0, kMP3, Rule::kWhole, 0, "ID3 version 2 tag, frames, ID3 version 1 tag"},
    {"mp3-id3.mp3", 0, kMP3, Rule::kWhole, 0, "the ID3 tag, the info frame and every frame after it"},
    {"mp3-lame-mpeg2.mp3", 0, kMP3, Rule::kWhole, 0, "LAME at 22.05 kHz (MPEG-2): both ID3 tags around the "
                                                  "frames"},
    {"mp3-lame-tags.mp3", 0, kMP3, Rule::kWhole, 0, "LAME: ID3 version 2 tag, frames, ID3 version 1 tag"},
    {"mp3-plain.mp3", 0, kMP3, Rule::kWhole, 0, "all frames"},
    {"mp4-faststart.mp4", 0, kMP4, Rule::kWhole, 0, "ffmpeg's brand box, moov, free, mdat"},
    {"mp4-ffmpeg.mp4", 0, kMP4, Rule::kWhole, 0, "ffmpeg's brand box (isom, iso2, mp41), free, mdat, moov"},
    {"mp4-isom.mp4", 0, kMP4, Rule::kWhole, 0, "brand box isom/mp41 (20 bytes), then free, mdat, moov"},
    {"mp4-isom.mp4", 3072, kMOV, Rule::kBytes, 819, "its moov box starts sector 6 and passes the movie's first-box "
                                                    "test"},
    {"mp4-msnv.mp4", 0, kMP4, Rule::kWhole, 0, "brand box MSNV (20 bytes), then free, mdat, moov"},
    {"mp4-msnv.mp4", 3072, kMOV, Rule::kBytes, 819, "its moov box starts sector 6 and passes the movie's first-box "
                                                    "test"},
    {"swf-cws.swf", 0, kSWF, Rule::kBytes, 3560, "compressed: the header states the uncompressed length"},
    {"swf-ffmpeg.swf", 0, kSWF, Rule::kWhole, 0, "FWS"},
    {"swf-zws.swf", 0, kSWF, Rule::kNone, 0, "LZMA-compressed (ZWS) is neither signature"},
    {"txt-large.txt", 0, kTXT, Rule::kWhole, 0, "100000 bytes, whole"},
    {"txt-small.txt", 0, kTXT, Rule::kWhole, 0, "all text"},
    {"txt-tiny.txt", 0, kTXT, Rule::kNone, 0, "200 bytes: below 256"},
    {"txt-utf8.txt", 0, kTXT, Rule::kWhole, 0, "UTF-8 text"},
    {"wav-ffmpeg.wav", 0, kWAV, Rule::kWhole, 0, "fmt, LIST, data"},
    {"wav-rf64.wav", 0, kWAV, Rule::kNone, 0, "RF64, not RIFF"},
    {"wav-sox.wav", 0, kWAV, Rule::kWhole, 0, "fmt, data"},
    {"wma-ffmpeg.wma", 0, kWMA, Rule::kWhole, 0, "an audio stream"},
    {"wmv-ffmpeg.wmv", 0, kWMV, Rule::kWhole, 0, "video and audio streams"},
    {"xml-catalog.xml", 0, kXML, Rule::kWhole, 0, "closing tag within 4096 bytes, then LF"},
    {"xml-catalog.xml", 0, kTXT, Rule::kWhole, 0, "all text"},
    {"xml-etree.xml", 0, kXML, Rule::kNone, 0, "its declaration quotes the version with single quotes"},
    {"xml-etree.xml", 0, kTXT, Rule::kWhole, 0, "all text"},
    {"xml-large.xml", 0, kXML, Rule::kWhole, 0, "closing tag past the first 4096 bytes"},
    {"xml-large.xml", 0, kTXT, Rule::kWhole, 0, "all text"},
    {"xml-prolog-misc.xml", 0, kXML, Rule::kWhole, 0, "a stylesheet instruction, a comment and a doctype before "
                                                    "the root"},
    {"xml-prolog-misc.xml", 0, kTXT, Rule::kWhole, 0, "all text"},
    {"xml-split-tag.xml", 0, kXML, Rule::kWhole, 0, "closing tag across sectors 9 and 10"},
    {"xml-split-tag.xml", 0, kTXT, Rule::kWhole, 0, "all text"},
    {"xml-utf16-large.xml", 0, kXML, Rule::kWhole, 0, "UTF-16, closing tag past the first 4096 units"},
    {"xml-utf16-large.xml", 0, kTXT, Rule::kNone, 0, "begins with FF FE"},
    {"xml-utf16-prolog-misc.xml", 0, kXML, Rule::kWhole, 0, "UTF-16, instruction, comment and doctype before the "
                                                          "root"},
    {"xml-utf16-prolog-misc.xml", 0, kTXT, Rule::kNone, 0, "begins with FF FE"},
    {"xml-utf16.xml", 0, kXML, Rule::kWhole, 0, "UTF-16, closing tag within 4096 units, then LF"},
    {"xml-utf16.xml", 0, kTXT, Rule::kNone, 0, "begins with FF FE"},
    {"xml-v11.xml", 0, kXML, Rule::kNone, 0, "version 1.1"},
    {"xml-v11.xml", 0, kTXT, Rule::kWhole, 0, "all text"},
};

// Deleter for the unique_ptr in the scan loop: a type from the factory is given back through
// Release, not delete. It runs at the end of each pass of the loop, so one type is released before
// the next is fetched, also when a fatal assertion leaves the test early.
struct Releaser {
    void operator()(IRawFileType* p) const
    {
        if (p != nullptr)
            p->Release();
    }
};

// The parameter is the sector size in bytes.
class MediaCorpus : public ::testing::TestWithParam<uint32_t> {};

}  // namespace

// Works in both directions for each type: every hit must match a row, and every row that applies
// at this sector size must have been hit. The first catches false finds and wrong sizes, the
// second catches files that were missed.
TEST_P(MediaCorpus, EveryTypeFindsExactlyTheFilesItsRulesAccept)
{
    const uint32_t bytes = GetParam();
    const std::vector<testsupport::CorpusFile> files = testsupport::LoadCorpusFolder("media");
    ASSERT_FALSE(files.empty()) << "tests/corpus/media is missing";

    // Every file is in the table, and every row names a file of the corpus.
    std::set<std::string> names;
    // The pointers refer to elements of files, which is const and lives to the end of the test, so
    // they stay valid.
    std::map<std::string, const testsupport::CorpusFile*> byName;
    for (const testsupport::CorpusFile& f : files) {
        names.insert(f.name);
        byName[f.name] = &f;
    }
    // A set, since a file with several rows is named once per row.
    std::set<std::string> listed;
    for (const Row& row : kExpected) {
        EXPECT_TRUE(names.count(row.file)) << row.file << " is in the table but not in the corpus";
        listed.insert(row.file);
    }
    // A file added to the corpus without a row fails here, even if no type reports it; such a file
    // needs a kNone row.
    for (const std::string& name : names)
        EXPECT_TRUE(listed.count(name)) << name << " is in the corpus but not in the table";

    std::vector<testsupport::PlacedFile> placed;
    // Fills placed with the first sector and size of each file, which is what later ties a hit
    // back to its file. The seed is constant, so only the sector size differs between the two
    // runs.
    std::vector<uint8_t> image = testsupport::AssembleVolume(files, bytes, 0x6D656469u, placed);
    const uint64_t total = image.size() / bytes;
    // The image is passed without std::move because its bytes are compared with the original files
    // further down.
    testsupport::FakeVolumeIO volume(image, bytes);

    for (int32_t index : kFamily) {
        SCOPED_TRACE(index);
        std::unique_ptr<IRawFileType, Releaser> type(KRawFileTypeFactory::Instance().GetAt(index));
        ASSERT_NE(type, nullptr);
        type->Initiate();
        const std::vector<tagRawFileHit> hits = testsupport::ScanVolumeWithType(*type, volume, total, bytes);

        // Each hit is a file that the table expects of this type, with the size it prescribes.
        std::set<std::string> found;
        // Failures in this loop are non-fatal and go on to the next hit, so one run lists every
        // wrong hit of the type.
        for (const tagRawFileHit& hit : hits) {
            // The file the hit lies in, and where in it.
            const testsupport::PlacedFile* in = nullptr;
            // The sector comparison comes first because the subtraction is unsigned and would wrap
            // for a hit before the file. The size test excludes sectors past the file's last byte:
            // with 512-byte sectors, a 1000-byte file at sector 10 owns sectors 10 and 11 (offsets
            // 0 and 512), but not 12 (offset 1024).
            for (const testsupport::PlacedFile& p : placed)
                if (hit.u64FirstSector >= p.firstSector && (hit.u64FirstSector - p.firstSector) * bytes < p.size)
                    in = &p;
            if (in == nullptr) {
                ADD_FAILURE() << "hit at sector " << hit.u64FirstSector << " in the filler, size " << hit.u64Size;
                continue;
            }
            const testsupport::PlacedFile& file = *in;
            const uint64_t offset = (hit.u64FirstSector - file.firstSector) * bytes;
            // The offset must match as well as the file and type. In mp4-isom.mp4 a kMOV hit six
            // 512-byte sectors in, at 3072, has its row, while a kMOV hit at 0 has none and fails.
            const Row* row = nullptr;
            for (const Row& r : kExpected)
                if (file.name == r.file && r.at == offset && r.type == index && r.rule != Rule::kNone)
                    row = &r;
            if (row == nullptr) {
                ADD_FAILURE() << "unexpected hit in " << file.name << " at byte " << offset << ", size " << hit.u64Size;
                continue;
            }
            // Recorded before the size is checked, so a hit of the wrong size fails once, for its
            // size, and is not reported as missing too. The offset is part of the key because one
            // type can hit the same file twice.
            found.insert(file.name + "@" + std::to_string(offset));
            uint64_t want = row->value;
            if (row->rule == Rule::kWhole)
                want = file.size;
            EXPECT_EQ(hit.u64Size, want) << file.name << ": " << row->note;
            // A wrong size has already failed above, so the bytes are compared only when the
            // lengths agree. The comparison starts at the hit's sector and runs over the whole
            // original, which suits kWhole rows only while their offset is 0, as it is in all of
            // them.
            if (row->rule == Rule::kWhole && hit.u64Size == file.size) {
                const std::vector<uint8_t>& original = byName[file.name]->bytes;
                EXPECT_TRUE(std::equal(original.begin(), original.end(),
                                       image.begin() + static_cast<std::ptrdiff_t>(hit.u64FirstSector * bytes)))
                    << file.name << " is not saved byte for byte";
            }
        }
        // Runs after all hits of this type are collected; found is new for each type, so a hit by
        // another type cannot satisfy a row.
        for (const Row& row : kExpected) {
            // A hit can only start on a sector boundary. The rows at 3072 apply with 512-byte
            // sectors (3072 = 6 * 512) and are skipped with 4096-byte ones, where that offset lies
            // inside the file's first sector.
            if (row.type == index && row.rule != Rule::kNone && row.at % bytes == 0) {
                // The key must be built exactly as it was when the hit was recorded.
                EXPECT_TRUE(found.count(std::string(row.file) + "@" + std::to_string(row.at)))
                    << row.file << " at byte " << row.at << " not found: " << row.note;
            }
        }
    }
}

// Each size lays out the corpus anew and repeats the whole test. Where a note speaks of sector 6,
// it counts in 512-byte sectors.
INSTANTIATE_TEST_SUITE_P(SectorSizes, MediaCorpus, ::testing::Values(512u, 4096u));
