// Read streams over run lists and memory, and copy-out into new files.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

#include "kernel/fs/ntfs/kntfsresidentdatastream.h"
#include "kernel/fs/koutstream.h"
#include "kernel/fs/krawsupport.h"
#include "kernel/fs/tagfilenode.h"
#include "fakevolumeio.h"
#include "platform/timeconv.h"
#include "testpaths.h"

using testsupport::FakeVolumeIO;

namespace {

constexpr uint32_t kSector = 512;

// The record borrows the name without copying it, so the string must outlive the record. Fields
// not set here are zero.
tagFileNode Record(const char* name, uint64_t size)
{
    tagFileNode r{};
    r.pName = const_cast<char*>(name);
    r.u16FieldMask = kFieldName | kFieldSize | kFieldAttributes;
    r.u64Size = size;
    return r;
}

// The start counts in sectors but the length in bytes: sector 15 with length 100 gives bytes 7680
// to 7779. The range must lie inside the vector.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, uint64_t sector, uint64_t length)
{
    return {bytes.begin() + static_cast<long>(sector * kSector),
            bytes.begin() + static_cast<long>(sector * kSector + length)};
}

void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// A 16-sector volume and a file on it: sectors 10-11, one sparse sector, sector 3, then 100 bytes of sector 15,
// the volume's last.
struct RunFile {
    // The runs cover 5 sectors, 2560 bytes, while the expected file has 1024 + 512 + 512 + 100 =
    // 2148, so it ends inside its last run. The runs are out of disk order, which shows up a
    // reader that sorts them.
    RunFile() : volume(testsupport::PatternBytes(16 * kSector))
    {
        runs.push_back({10, 2, 0});
        runs.push_back({tagStreamBlock::kSparse, 1, 0});
        runs.push_back({3, 1, 0});
        runs.push_back({15, 1, 0});
        const std::vector<uint8_t>& v = volume.Bytes();
        Append(expected, Slice(v, 10, 2 * kSector));
        Append(expected, std::vector<uint8_t>(kSector, 0));
        Append(expected, Slice(v, 3, kSector));
        Append(expected, Slice(v, 15, 100));
    }
    FakeVolumeIO volume;
    StreamVector runs;
    std::vector<uint8_t> expected;
};

// The 16 is the sector count of RunFile's volume. A read that ends exactly there, such as sector
// 15 with count 1, is still inside.
bool ReadPastVolume(const FakeVolumeIO& volume)
{
    for (const auto& read : volume.Reads())
        if (read.first + read.count > 16)
            return true;
    return false;
}

}  // namespace

// The cases share one stream, so their order matters: each starts where the one before left the
// position. After 10, a step of 5 gives 15; a step of -16 would give -1, so it is refused and 15
// stays. Result 1 means moved and 4 means out of range.
TEST(KOutStream, SeekCases)
{
    tagFileNode r = Record("f", 1000);
    // Seeking needs the record's size but no device, so the volume may be null.
    KOutStream stream(&r, nullptr);
    struct {
        uint32_t origin;
        int64_t offset;
        uint32_t result;
        uint64_t reported;
        uint64_t position;
    } cases[] = {
        {kSeekBegin, 1000, 1, 1000, 1000},   // to exactly the size
        {kSeekBegin, 1001, 4, 1000, 1000},   // one further: kept and reported
        {kSeekBegin, 10, 1, 10, 10},
        {kSeekCurrent, 5, 1, 15, 15},
        {kSeekCurrent, -16, 4, 15, 15},
        {kSeekEnd, -1, 1, 999, 999},
        {kSeekCurrent, INT64_MAX, 4, 999, 999},  // would overflow
        {kSeekEnd, 1, 4, 999, 999},
    };
    for (auto c : cases) {
        // A value no case expects, so a Seek that fails to report the position is noticed.
        uint64_t reported = 12345;
        EXPECT_EQ(stream.Seek(c.origin, c.offset, &reported), c.result) << c.origin << " " << c.offset;
        EXPECT_EQ(reported, c.reported) << c.origin << " " << c.offset;
        uint64_t position = 0;
        // A step of 0 from the current position reads the position without moving it.
        stream.Seek(kSeekCurrent, 0, &position);
        EXPECT_EQ(position, c.position);
    }
    uint64_t untouched = 7;
    // An unknown origin gets its own result, and here the output is left alone, unlike in the
    // out-of-range cases.
    EXPECT_EQ(stream.Seek(3, 0, &untouched), 2u);
    EXPECT_EQ(untouched, 7u);
}

TEST(KOutStream, ReadsRunsInOrderWithoutTouchingMoreThanItNeeds)
{
    RunFile file;
    tagFileNode r = Record("runs.bin", file.expected.size());
    KOutStream stream(&r, &file.volume);
    stream.SetRuns(file.runs);
    EXPECT_STREQ(stream.GetNameA(), "runs.bin");
    EXPECT_EQ(std::u16string(stream.GetNameW()), u"runs.bin");

    // In one piece, and in pieces of 77 bytes that start and end inside sectors and cross runs.
    std::vector<uint8_t> whole(file.expected.size() + 10);
    uint64_t done = 0;
    ASSERT_EQ(stream.Read(whole.data(), whole.size(), &done), 1u);
    ASSERT_EQ(done, file.expected.size());
    whole.resize(done);
    EXPECT_EQ(whole, file.expected);

    // The first read left the position at the end, so the second pass has to rewind.
    stream.Seek(kSeekBegin, 0, nullptr);
    std::vector<uint8_t> pieces;
    // 2148 bytes make 27 pieces of 77 and one of 69; the next read succeeds with 0 bytes, and that
    // ends the loop.
    for (;;) {
        uint8_t buffer[77];
        ASSERT_EQ(stream.Read(buffer, sizeof buffer, &done), 1u);
        if (done == 0)
            break;
        pieces.insert(pieces.end(), buffer, buffer + done);
    }
    EXPECT_EQ(pieces, file.expected);
    // The file's tail is in the volume's last sector, so rounding a read up too far would ask for
    // sector 16.
    EXPECT_FALSE(ReadPastVolume(file.volume));

    // At the end of the file: success, nothing, and no device access.
    size_t reads = file.volume.Reads().size();
    EXPECT_EQ(stream.Read(pieces.data(), 10, &done), 1u);
    EXPECT_EQ(done, 0u);
    // The sparse sector reads as zeros without the device.
    stream.Seek(kSeekBegin, 2 * kSector + 5, nullptr);
    uint8_t zeros[100];
    ASSERT_EQ(stream.Read(zeros, sizeof zeros, &done), 1u);
    EXPECT_EQ(std::vector<uint8_t>(zeros, zeros + 100), std::vector<uint8_t>(100, 0));
    EXPECT_EQ(file.volume.Reads().size(), reads);

    // The last bytes, from inside the volume's last sector: that sector only.
    stream.Seek(kSeekEnd, -50, nullptr);
    uint8_t tail[64];
    ASSERT_EQ(stream.Read(tail, sizeof tail, &done), 1u);
    EXPECT_EQ(done, 50u);
    EXPECT_EQ(std::vector<uint8_t>(tail, tail + 50), std::vector<uint8_t>(file.expected.end() - 50, file.expected.end()));
    EXPECT_EQ(testsupport::Span(file.volume.Reads().back()), (std::pair<uint64_t, uint32_t>(15, 1)));
}

TEST(KOutStream, ShortRunsFailuresAndEmptyStreams)
{
    RunFile file;
    uint8_t buffer[4096];
    uint64_t done = 0;

    // The record claims 3148 bytes but the runs hold 2560, so the stream runs out of runs before
    // it reaches the size.
    tagFileNode longer = Record("longer", file.expected.size() + 1000);  // the runs end before the size
    KOutStream beyond(&longer, &file.volume);
    beyond.SetRuns(file.runs);
    EXPECT_EQ(beyond.Read(buffer, sizeof buffer, &done), 4u);
    // With the larger size the last run is no longer cut after 100 bytes, so all 5 sectors arrive.
    EXPECT_EQ(done, 4u * kSector + kSector);  // every run, the last one whole
    // The position, 2560, is still below the size, so this is an error and not the quiet end that
    // the next stream reports.
    EXPECT_EQ(beyond.Read(buffer, sizeof buffer, &done), 2u);  // nothing left to locate

    // A file whose size is exactly its runs: at its end a read is done, not an error, and reads no sector.
    tagFileNode exact = Record("exact", 5 * kSector);
    KOutStream whole(&exact, &file.volume);
    whole.SetRuns(file.runs);
    whole.Seek(kSeekEnd, 0, nullptr);
    // The volume is shared with the stream above and its read log keeps growing, so only the
    // difference counts.
    size_t reads = file.volume.Reads().size();
    EXPECT_EQ(whole.Read(buffer, sizeof buffer, &done), 1u);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(file.volume.Reads().size(), reads);

    tagFileNode r = Record("f", file.expected.size());
    KOutStream failing(&r, &file.volume);
    failing.SetRuns(file.runs);
    // Sector 3 is the third run. The two sectors of the first run and the sparse one come before
    // it, which gives the 1536 bytes expected below.
    file.volume.FailSector(3);
    EXPECT_EQ(failing.Read(buffer, sizeof buffer, &done), 2u);
    EXPECT_EQ(done, 3u * kSector);  // the runs before the bad sector arrived

    // A missing volume and a missing buffer give the same result as a failed read.
    KOutStream noVolume(&r, nullptr);
    EXPECT_EQ(noVolume.Read(buffer, 1, &done), 2u);
    EXPECT_EQ(failing.Read(nullptr, 1, &done), 2u);

    // No runs are set: with a size of 0 the read is at the end at once and needs none.
    tagFileNode empty = Record("empty", 0);
    KOutStream nothing(&empty, &file.volume);
    EXPECT_EQ(nothing.Read(buffer, 10, &done), 1u);
    EXPECT_EQ(done, 0u);
    KOutStream unnamed(nullptr, nullptr);
    EXPECT_STREQ(unnamed.GetNameA(), "");
    // Starts at 1 so that the 0 must have been written by GetSize.
    uint64_t size = 1;
    unnamed.GetSize(&size);
    EXPECT_EQ(size, 0u);
}

// This stream reports a short read as 4, where KOutStream gives 1, so callers have to look at the
// byte count as well as the result.
TEST(KNtfsResidentDataStream, ReadMeetsTheEnd)
{
    KNtfsResidentDataStream stream("resident.txt", nullptr);
    const uint8_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_TRUE(stream.SetData(data, sizeof data));
    uint8_t out[20] = {};
    uint64_t done = 0;
    // 20 bytes are asked for and 10 exist: those 10 are delivered along with the result 4.
    EXPECT_EQ(stream.Read(out, 20, &done), 4u);
    EXPECT_EQ(done, 10u);
    EXPECT_EQ(std::memcmp(out, data, 10), 0);
    EXPECT_EQ(stream.Read(out, 1, &done), 4u);
    EXPECT_EQ(done, 0u);
    stream.Seek(kSeekBegin, 4, nullptr);
    // From offset 4 exactly 6 bytes remain, so the request is met in full and the result is 1.
    EXPECT_EQ(stream.Read(out, 6, &done), 1u);
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(stream.Read(nullptr, 1, &done), 2u);
    // The length is 8 GiB but the array has 10 bytes, so the refusal must come before any copying.
    // It also drops the earlier contents, as the size of 0 below shows.
    EXPECT_FALSE(stream.SetData(data, 1ULL << 33));
    uint64_t size = 1;
    stream.GetSize(&size);
    EXPECT_EQ(size, 0u);
}

// The Sleuth Kit as the oracle: istat gives the sectors of a file in two fragments on a FAT volume made by
// mkfs.fat and mtools, icat its bytes; the stream over those sectors must give the same bytes.
TEST(KOutStream, AgreesWithIcatOnAFragmentedFile)
{
    const std::string image = testsupport::TestData("fat12-fragmented.img");
    std::string bytes = testsupport::ReadWholeFile(image);
    ASSERT_FALSE(bytes.empty()) << image;
    int code = 0;
    std::string stat = testsupport::RunCommand("istat '" + image + "' 4", &code);
    ASSERT_EQ(code, 0) << stat;
    std::string expected = testsupport::RunCommand("icat '" + image + "' 4", &code);
    ASSERT_EQ(code, 0);
    // Checks the tool's output first, so that a changed image fails here and not in the comparison
    // further down.
    ASSERT_EQ(expected.size(), 9000u);

    StreamVector runs;
    // Skips the 8 characters of the label itself. Extraction then stops at the first text that is
    // not a number, or at the end.
    std::istringstream lines(stat.substr(stat.find("Sectors:") + 8));
    uint64_t sector = 0;
    while (lines >> sector)
        runs.AddRun(sector, 1);
    // The sectors were added one at a time, so a count of 2 shows that AddRun joins neighbours.
    ASSERT_EQ(runs.size(), 2u);  // the fragments, each merged into one run

    FakeVolumeIO volume(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    tagFileNode r = Record("BIG.BIN", expected.size());
    KOutStream stream(&r, &volume);
    stream.SetRuns(runs);
    std::string got;
    // The pieces end at 1000, 1001, 1512, 2025 and 6121, on odd offsets around sector borders. The
    // last asks for 4096 bytes and gets the remaining 2879, still with result 1.
    for (uint64_t piece : {1000u, 1u, 511u, 513u, 4096u, 4096u}) {
        std::string buffer(piece, '\0');
        uint64_t done = 0;
        ASSERT_EQ(stream.Read(buffer.data(), piece, &done), 1u);
        got += buffer.substr(0, done);
    }
    EXPECT_EQ(got, expected);

    KRawSupport support;
    const std::string target = testsupport::ScratchFolder("icat-copy") + "/BIG.BIN";
    // The loop above left the stream at its end, so a complete copy shows that saving starts from
    // the beginning by itself.
    ASSERT_EQ(support.SaveStreamToFile(&stream, &r, target), 0u);
    EXPECT_EQ(testsupport::ReadWholeFile(target), expected);
}

namespace {

// Stands in for the user during a copy: it cancels after a set number of questions and keeps the
// last progress values it was given.
class CancelAfter : public IProgress_Client {
public:
    explicit CancelAfter(int calls) : m_Calls(calls) {}
    // The counter is compared before it is lowered, so CancelAfter(2) answers false, false and
    // then true from the third call on.
    bool IsCanceled() override { return m_Calls-- <= 0; }
    void SetStage(uint16_t stage) override { lastStage = stage; }
    void SetValue(uint64_t value) override { lastValue = value; }
    uint16_t lastStage = 0;
    uint64_t lastValue = 0;

private:
    int m_Calls;
};

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::string s = testsupport::ReadWholeFile(path);
    return {s.begin(), s.end()};
}

// In a raw record u64Created carries the file's first sector, not a time; the raw state tells the
// two apart.
tagFileNode RawRecord(uint64_t firstSector, uint64_t size)
{
    tagFileNode r = Record("raw.bin", size);
    r.u8State = kStateRaw;
    r.u64Created = firstSector;
    return r;
}

}  // namespace

TEST(KRawSupport, SavesARawNode)
{
    FakeVolumeIO volume(testsupport::PatternBytes(64 * kSector));
    const std::string folder = testsupport::ScratchFolder("raw-save");
    KRawSupport support;
    // 1000 bytes from sector 5 need 2 sectors, of which the last 24 bytes are not part of the
    // file. Both sectors are expected in a single read.
    tagFileNode r = RawRecord(5, 1000);
    ASSERT_EQ(support.SaveRawFile(&volume, &r, folder + "/a.bin"), 0u);
    EXPECT_EQ(FileBytes(folder + "/a.bin"), Slice(volume.Bytes(), 5, 1000));
    ASSERT_EQ(volume.Reads().size(), 1u);
    EXPECT_EQ(testsupport::Span(volume.Reads()[0]), (std::pair<uint64_t, uint32_t>(5, 2)));

    // The caller owns the returned stream. It is declared after the volume and the record, so it
    // is destroyed before them.
    std::unique_ptr<IOutStream> stream(support.OpenRawStream(&r, &volume));
    ASSERT_NE(stream, nullptr);
    std::vector<uint8_t> read(1000);
    uint64_t done = 0;
    EXPECT_EQ(stream->Read(read.data(), read.size(), &done), 1u);
    EXPECT_EQ(read, Slice(volume.Bytes(), 5, 1000));

    // Without the raw state there is no first sector to go by, so both ways in refuse the record:
    // saving with a code, opening with null.
    tagFileNode plain = Record("plain", 10);
    EXPECT_EQ(support.SaveRawFile(&volume, &plain, folder + "/b.bin"), 87u);
    EXPECT_EQ(support.SaveRawFile(nullptr, &r, folder + "/b.bin"), 87u);
    EXPECT_EQ(support.OpenRawStream(&plain, &volume), nullptr);
    EXPECT_EQ(support.OpenRawStream(&r, nullptr), nullptr);
    // The volume's own error code is passed on unchanged by the save, while opening can only
    // answer null.
    volume.FailGeometry(21);
    EXPECT_EQ(support.SaveRawFile(&volume, &r, folder + "/b.bin"), 21u);
    EXPECT_EQ(support.OpenRawStream(&r, &volume), nullptr);
    // None of the refused calls may leave an empty file behind, so the output must not be created
    // before these checks pass.
    EXPECT_FALSE(plat::PathExists(folder + "/b.bin"));
}

// Several runs, a sparse run and an unreadable sector: only that sector is lost, as zeros.
TEST(KRawSupport, CopiesRunsAndLosesOnlyUnreadableSectors)
{
    FakeVolumeIO volume(testsupport::PatternBytes(600 * kSector));
    StreamVector runs;
    runs.AddRun(300, 130);                      // more than one 126-sector chunk
    runs.AddRun(tagStreamBlock::kSparse, 3);
    runs.AddRun(20, 40);
    // The runs hold 130 + 3 + 40 = 173 sectors. The 7 bytes taken off make the file end inside the
    // last one.
    const uint64_t size = 173 * kSector - 7;
    volume.FailSector(310);
    std::vector<uint8_t> expected = Slice(volume.Bytes(), 300, 130 * kSector);
    // Sector 310 is 10 sectors into the run that starts at 300, so exactly the file's eleventh
    // sector turns to zeros and its neighbours must survive.
    std::fill(expected.begin() + 10 * kSector, expected.begin() + 11 * kSector, 0);
    Append(expected, std::vector<uint8_t>(3 * kSector, 0));
    Append(expected, Slice(volume.Bytes(), 20, 40 * kSector - 7));

    tagFileNode r = Record("runs.bin", size);
    KOutStream stream(&r, &volume);
    stream.SetRuns(runs);
    KRawSupport support;
    // The allowance is large enough that this copy finishes without being cancelled.
    CancelAfter client(1000);
    support.SetClient(&client);
    const std::string target = testsupport::ScratchFolder("runs-save") + "/runs.bin";
    ASSERT_EQ(support.SaveStreamToFile(&stream, &r, target), 0u);
    EXPECT_EQ(FileBytes(target), expected);
    EXPECT_EQ(support.GetUnreadSectors(), 1u);  // the sparse run is no loss
    EXPECT_EQ(client.lastStage, 3);
    // Progress is counted in bytes of the file, so it ends at the exact size and not at the
    // rounded-up sector total.
    EXPECT_EQ(client.lastValue, size);
    // The next save counts anew.
    volume.ClearFailingSectors();
    // A new name is needed because saving refuses a target that exists.
    ASSERT_EQ(support.SaveStreamToFile(&stream, &r, target + "-again"), 0u);
    EXPECT_EQ(support.GetUnreadSectors(), 0u);
    EXPECT_EQ(support.SaveStreamToFile(nullptr, &r, target + "2"), 1627u);
}

TEST(KRawSupport, NeverOverwritesAndKeepsWhatACancelLeft)
{
    FakeVolumeIO volume(testsupport::PatternBytes(600 * kSector));
    const std::string folder = testsupport::ScratchFolder("raw-cancel");
    KRawSupport support;
    tagFileNode r = RawRecord(0, 500 * kSector);

    const std::string existing = folder + "/existing.bin";
    ASSERT_EQ(std::system(("printf keep > '" + existing + "'").c_str()), 0);
    // The code 80 reports that the target exists, and its contents must be untouched.
    EXPECT_EQ(support.SaveRawFile(&volume, &r, existing), 80u);
    EXPECT_EQ(testsupport::ReadWholeFile(existing), "keep");
    // A link to an existing file counts as existing too. Following it would overwrite a file
    // outside the chosen name.
    ASSERT_EQ(::symlink(existing.c_str(), (folder + "/link.bin").c_str()), 0);
    EXPECT_EQ(support.SaveRawFile(&volume, &r, folder + "/link.bin"), 80u);
    EXPECT_EQ(testsupport::ReadWholeFile(existing), "keep");

    CancelAfter client(2);  // two chunks, then cancel
    support.SetClient(&client);
    EXPECT_EQ(support.SaveRawFile(&volume, &r, folder + "/partial.bin"), 1223u);
    // The two finished chunks stay on disk: 2 * 126 = 252 sectors, out of the 500 requested.
    EXPECT_EQ(FileBytes(folder + "/partial.bin"), Slice(volume.Bytes(), 0, 2 * KRawSupport::kCopySectors * kSector));
}

// A write that fails ends the copy with the system's code: a file size limit makes the file system refuse more
// bytes (EFBIG), which the kernel reports as a full disk.
TEST(KRawSupport, AFailedWriteIsReported)
{
    FakeVolumeIO volume(testsupport::PatternBytes(600 * kSector));
    const std::string folder = testsupport::ScratchFolder("raw-full");
    KRawSupport support;
    tagFileNode r = RawRecord(0, 500 * kSector);

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. Once it is ignored, the write fails with EFBIG instead
    // and the copy can report it.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // Only the soft limit is lowered, so it can be raised again without special rights. The 100
    // sectors fall inside the first 126-sector chunk, which forces a partial write.
    limited.rlim_cur = 100 * kSector;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The limit holds for the whole process, so the code is kept and checked only after the limit
    // and the signal handler are restored.
    uint32_t code = support.SaveRawFile(&volume, &r, folder + "/full.bin");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(code, 112u);
    // What fitted under the limit stays in the file after the failure.
    EXPECT_EQ(FileBytes(folder + "/full.bin").size(), 100u * kSector);
}

TEST(KRawSupport, SetsTimesFromLocalOrPlainRecords)
{
    const char* savedTz = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer from getenv. Afterwards savedTz only tells
    // whether the variable was set at all.
    std::string restore = savedTz != nullptr ? savedTz : "";
    ::setenv("TZ", "XYZ-3", 1);  // three hours east of UTC, no summer time
    ::tzset();
    const std::string folder = testsupport::ScratchFolder("times");
    // 2010-06-15 12:00:00 as a FILETIME.
    const uint64_t noon = plat::kFileTimeUnixEpoch + 1276603200ULL * plat::kFileTimeTicksPerSecond;
    // Both records hold the same time value and differ in their state, so the state alone decides
    // whether the time zone is applied.
    struct {
        const char* name;
        uint8_t state;
        uint16_t mask;
        time_t expected;
    } cases[] = {
        {"local", kStateLocalTimes | kStateLive, 0x9F, 1276603200 - 3 * 3600},  // local noon is 09:00 UTC
        {"plain", kStateFatEntry | kStateLive, 0x9F, 1276603200},               // kept as it is
    };
    for (auto c : cases) {
        tagFileNode r = Record(c.name, 0);
        r.u8State = c.state;
        // Replaces the mask that Record set, which does not mark any time field.
        r.u16FieldMask = c.mask;
        r.u64Modified = noon;
        plat::OutFile file;
        ASSERT_EQ(KRawSupport::CreateOutputFile(folder + "/" + c.name, file), 0u);
        EXPECT_TRUE(KRawSupport::SetFileTimes(file, &r));
        // The file is closed before stat, so the times checked are those left after everything has
        // been done to it.
        KRawSupport::CloseFile(file);
        struct stat st {};
        ASSERT_EQ(::stat((folder + "/" + c.name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, c.expected) << c.name;
        // Only u64Modified was filled in, yet the access time is expected to match it.
        EXPECT_EQ(st.st_atime, c.expected) << c.name;
    }
    if (savedTz != nullptr)
        ::setenv("TZ", restore.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST(KRawSupport, RecoveredNamesStayInsideTheTargetFolder)
{
    // Slashes, control bytes and 0x7F become underscores, and so do the dots of "." and "..",
    // while "..." is an ordinary name and stays. Bytes of UTF-8 characters pass through. The name
    // with a NUL inside needs an explicit length, or it would end at the NUL.
    struct {
        std::string name;
        const char* path;
    } cases[] = {
        {"report.doc", "/out/report.doc"},
        {"..", "/out/__"},
        {".", "/out/_"},
        {"", "/out/_"},
        {"../../etc/passwd", "/out/.._.._etc_passwd"},
        {std::string("a\0b", 3), "/out/a_b"},
        {"a\x01" "b\x1F" "c\x7F" "d", "/out/a_b_c_d"},
        {"line\nbreak\r.txt", "/out/line_break_.txt"},
        {"\t", "/out/_"},
        {"caf\xC3\xA9 \x7E", "/out/caf\xC3\xA9 \x7E"},
        {"...", "/out/..."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KRawSupport::JoinOutputPath("/out", c.name), c.path) << c.name;
    // A folder that already ends in a slash does not get a second one.
    EXPECT_EQ(KRawSupport::JoinOutputPath("/out/", "x"), "/out/x");

    // A name of 255 UTF-16 units can be 765 bytes of UTF-8, far beyond what a Linux name holds: it is cut before
    // its extension, between characters, and can then be created.
    std::string longName;
    for (int i = 0; i < 251; ++i)
        longName += "\xE6\x96\x87";  // a three-byte character
    longName += ".txt";
    // The name has 251 * 3 + 4 = 757 bytes. In 236 bytes of room 78 whole characters take 234; the
    // 2 bytes left cannot hold another, so the result is 238 bytes long.
    std::string safe = KRawSupport::MakeSafeFileName(longName);
    EXPECT_LE(safe.size(), KRawSupport::kMaxSafeNameBytes);
    EXPECT_EQ(safe.size(), 78u * 3 + 4);  // 236 bytes of room before ".txt"
    EXPECT_EQ(safe.substr(safe.size() - 4), ".txt");
    const std::string folder = testsupport::ScratchFolder("long-name");
    plat::OutFile file;
    // Creating the file puts the shortened name to the file system itself, beyond the length
    // checks above.
    EXPECT_EQ(KRawSupport::CreateOutputFile(KRawSupport::JoinOutputPath(folder, longName), file), 0u);
}
