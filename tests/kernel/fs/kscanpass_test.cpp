// The scan pass: chunks, one read each, the same buffer for every reader in ascending order, unreadable chunks
// counted and skipped, cancellation, and End_ScanFS (or Begin_ScanFS for a discard) at the end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <string>
#include <vector>

#include "kernel/device/ideviceio.h"
#include "kernel/fs/ifilesystem.h"
#include "kernel/fs/kscanpass.h"
#include "fakevolumeio.h"
#include "nullfilesystem.h"

using testsupport::FakeVolumeIO;

namespace {

// A reader that records what the pass does to it, and checks every buffer against the volume's bytes.
class RecordingReader : public testsupport::NullFileSystem {
public:
    struct Call {
        uint64_t first;
        uint32_t count;
        const uint8_t* data;
        const tagScanCounters* counters;
    };

    explicit RecordingReader(FakeVolumeIO& volume) : m_Volume(volume) {}

    void SetVolume(IVolumeIO* p) override
    {
        attached = p;
        log += "V";
    }
    IVolumeIO* GetVolume() override { return attached; }
    uint32_t Begin_ScanFS() override
    {
        log += "B";
        return 0;
    }
    uint32_t ScanFS(tagScanCounters* c, uint64_t first, const uint8_t* data, uint32_t count) override
    {
        log += "S";
        calls.push_back({first, count, data, c});
        const size_t bps = m_Volume.GetBytesPerSector();
        if (std::memcmp(data, m_Volume.Bytes().data() + first * bps, count * bps) != 0)
            ++wrongBytes;
        ++c->u32FatFileEntries;   // the counters are shared by all readers and survive between buffers
        return 0;
    }
    uint32_t End_ScanFS() override
    {
        log += "E";
        clientAtEnd = GetClient();
        return 0;
    }

    IVolumeIO* attached = nullptr;
    std::string log;
    std::vector<Call> calls;
    int wrongBytes = 0;
    IProgress_Client* clientAtEnd = nullptr;

private:
    FakeVolumeIO& m_Volume;
};

// Cancels at the given question (1 = the first); counts what it was told.
class Client : public IProgress_Client {
public:
    explicit Client(int cancelAt = 0) : m_nCancelAt(cancelAt) {}
    void SetMaxValue(uint64_t v) override { max = v; }
    void SetValue(uint64_t v) override { values.push_back(v); }
    void BeginProgress() override { ++begun; }
    void EndProgress() override { ++ended; }
    bool IsCanceled() override { return m_nCancelAt > 0 && ++asked >= m_nCancelAt; }

    uint64_t max = 0;
    std::vector<uint64_t> values;
    int begun = 0;
    int ended = 0;
    int asked = 0;

private:
    int m_nCancelAt;
};

}  // namespace

TEST(KScanPass, EveryReaderSeesTheSameChunksInOrderWithOneReadEach)
{
    struct Case {
        uint64_t sectors;
        uint32_t bps;
        uint32_t deviceType;
        std::vector<uint32_t> chunks;
    };
    const Case cases[] = {
        {100, 512, kDeviceTypeHardDisk, {100}},                // smaller than one chunk: one read of its size
        {512, 512, kDeviceTypeHardDisk, {512}},
        {1031, 512, kDeviceTypeHardDisk, {512, 512, 7}},       // the last chunk is shortened
        {1100, 4096, kDeviceTypeHardDisk, {512, 512, 76}},     // the buffer follows the sector size
        {130, 512, kDeviceTypeFloppy, {63, 63, 4}},            // a floppy is read one track (63 here) at a time
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sectors);
        FakeVolumeIO volume(testsupport::PatternBytes(c.sectors * c.bps), c.bps);
        volume.SetDeviceType(c.deviceType);
        RecordingReader first(volume);
        RecordingReader second(volume);
        IFileSystem* readers[] = {&first, &second};
        KScanPass pass;
        Client client;
        pass.SetClient(&client);
        ASSERT_EQ(pass.Run(&volume, readers), 0u);

        EXPECT_EQ(volume.ReadCalls(), c.chunks.size());
        EXPECT_EQ(volume.SectorsRead(), c.sectors);
        ASSERT_EQ(first.calls.size(), c.chunks.size());
        ASSERT_EQ(second.calls.size(), c.chunks.size());
        uint64_t at = 0;
        for (size_t i = 0; i < c.chunks.size(); ++i) {
            EXPECT_EQ(first.calls[i].first, at);
            EXPECT_EQ(first.calls[i].count, c.chunks[i]);
            // The very same buffer and counters for every reader, no copy per reader; the chunks go into
            // 64-byte aligned buffers in turn (a chunk is read ahead while the one before is looked at).
            if (i > 0) {
                EXPECT_NE(first.calls[i].data, first.calls[i - 1].data);
            }
            EXPECT_EQ(reinterpret_cast<uintptr_t>(first.calls[i].data) % 64, 0u);
            EXPECT_EQ(second.calls[i].data, first.calls[i].data);
            EXPECT_EQ(second.calls[i].first, at);
            EXPECT_EQ(second.calls[i].counters, &pass.GetCounters());
            at += c.chunks[i];
        }
        EXPECT_EQ(first.wrongBytes + second.wrongBytes, 0);
        // Attached and begun before the first buffer, the volume attached again and ended after the last.
        EXPECT_EQ(first.log, "VB" + std::string(c.chunks.size(), 'S') + "VE");
        EXPECT_EQ(second.log, first.log);
        EXPECT_EQ(first.attached, &volume);
        EXPECT_EQ(pass.GetCounters().u32FatFileEntries, 2 * c.chunks.size());
        EXPECT_EQ(pass.GetPosition(), c.sectors);
        EXPECT_EQ(pass.GetReadErrorSectors(), 0u);
        EXPECT_FALSE(pass.WasCanceled());
        // Progress: the total, then the sectors passed after every chunk.
        EXPECT_EQ(client.max, c.sectors);
        EXPECT_EQ(client.begun, 1);
        EXPECT_EQ(client.ended, 1);
        ASSERT_EQ(client.values.size(), c.chunks.size());
        EXPECT_EQ(client.values.back(), c.sectors);
    }
}

TEST(KScanPass, UnreadableChunksAreCountedAndSkippedForEveryReader)
{
    FakeVolumeIO volume(testsupport::PatternBytes(1300 * 512));
    volume.FailSector(700);
    volume.ScribbleOnFailure(true);
    RecordingReader first(volume);
    RecordingReader second(volume);
    IFileSystem* readers[] = {&first, &second};
    KScanPass pass;
    ASSERT_EQ(pass.Run(&volume, readers), 0u);
    EXPECT_EQ(volume.ReadCalls(), 3u);   // no retry
    ASSERT_EQ(first.calls.size(), 2u);
    EXPECT_EQ(first.calls[0].first, 0u);
    EXPECT_EQ(first.calls[1].first, 1024u);
    EXPECT_EQ(first.calls[1].count, 276u);
    EXPECT_EQ(second.log, "VBSSVE");
    EXPECT_EQ(first.wrongBytes + second.wrongBytes, 0);
    EXPECT_EQ(pass.GetReadErrorSectors(), 512u);
    EXPECT_EQ(pass.GetReadErrorChunks(), 1u);

    // Nothing readable at all: no buffer reaches a reader, and the pass still ends.
    volume.FailSector(100);
    volume.FailSector(1100);
    RecordingReader third(volume);
    IFileSystem* one[] = {&third};
    KScanPass dead;
    ASSERT_EQ(dead.Run(&volume, one), 0u);
    EXPECT_EQ(third.log, "VBVE");
    EXPECT_EQ(dead.GetReadErrorSectors(), 1300u);
    EXPECT_EQ(dead.GetReadErrorChunks(), 3u);
}

TEST(KScanPass, CancelStopsEarlyAndTheReadersStillEndOrAreDiscarded)
{
    FakeVolumeIO volume(testsupport::PatternBytes(3000 * 512));
    RecordingReader reader(volume);
    IFileSystem* readers[] = {&reader};
    KScanPass pass;
    Client client(3);   // asked before every chunk: the third question cancels
    pass.SetClient(&client);
    EXPECT_EQ(pass.Run(&volume, readers), 1223u);
    EXPECT_TRUE(pass.WasCanceled());
    EXPECT_EQ(reader.log, "VBSSVE");
    EXPECT_EQ(pass.GetPosition(), 1024u);
    // Later chunks may have been read ahead (each once, in order), and were dropped.
    ASSERT_GE(volume.ReadCalls(), 2u);
    ASSERT_LE(volume.ReadCalls(), 6u);   // the volume's six chunks
    for (size_t i = 0; i < volume.ReadCalls(); ++i) {
        const uint64_t first = 512 * uint64_t{i};
        EXPECT_EQ(testsupport::Span(volume.Reads()[i]),
                  std::make_pair(first, static_cast<uint32_t>(std::min<uint64_t>(512, 3000 - first))));
    }
    EXPECT_EQ(client.ended, 1);

    // The steps one by one: the end step runs with the given client attached, then detaches it; a discard is
    // Begin_ScanFS again.
    RecordingReader other(volume);
    IFileSystem* list[] = {&other};
    KScanPass steps;
    Client stop(2);
    steps.SetClient(&stop);
    ASSERT_EQ(steps.Begin(&volume, list), 0u);
    EXPECT_EQ(steps.Scan(), 1223u);
    Client marquee;
    steps.End(&marquee);
    EXPECT_EQ(other.clientAtEnd, &marquee);
    EXPECT_EQ(other.GetClient(), GetNullProgressClient());
    steps.Discard();
    EXPECT_EQ(other.log, "VBSVEB");
}

TEST(KScanPass, RefusesWhatItCannotReadAndTouchesNoReader)
{
    FakeVolumeIO volume(testsupport::PatternBytes(10 * 512));
    RecordingReader reader(volume);
    IFileSystem* readers[] = {&reader};
    KScanPass pass;
    EXPECT_EQ(pass.Run(nullptr, readers), 16u);
    volume.FailGeometry(21);
    EXPECT_EQ(pass.Run(&volume, readers), 21u);
    FakeVolumeIO noSectorSize({}, 0);
    EXPECT_EQ(pass.Run(&noSectorSize, readers), 87u);
    EXPECT_EQ(pass.Scan(), 16u);
    EXPECT_EQ(reader.log, "");

    tagDeviceGeometry huge;
    huge.u32BytesPerSector = 1u << 20;
    huge.u32SectorsPerTrack = 18;
    EXPECT_EQ(KScanPass::ChunkSectorsFor(kDeviceTypeHardDisk, huge), 64u);   // 64 MiB at most
    EXPECT_EQ(KScanPass::ChunkSectorsFor(kDeviceTypeFloppy, huge), 18u);
    huge.u32BytesPerSector = 1u << 30;
    EXPECT_EQ(KScanPass::ChunkSectorsFor(kDeviceTypeHardDisk, huge), 0u);
    huge.u32BytesPerSector = 512;
    huge.u32SectorsPerTrack = 0;
    EXPECT_EQ(KScanPass::ChunkSectorsFor(kDeviceTypeFloppy, huge), 512u);
}

namespace {

// A volume that fails the test when two calls are inside it at once. Every call stays inside a little while, so that
// calls from two threads without a lock between them would meet. The reads land in the wrapped volume's log in the
// order they ran; the thread of each read is kept beside it.
class OneAtATimeVolume : public IVolumeIO {
    // Runs fn as one call into the volume.
    template <typename Fn>
    auto Inside(Fn&& fn) -> decltype(fn())
    {
        if (m_nInside.fetch_add(1) != 0)
            ++overlaps;
        struct Leave {
            std::atomic<int>& inside;
            ~Leave() { --inside; }
        } leave{m_nInside};
        std::this_thread::sleep_for(std::chrono::microseconds(30));
        return fn();
    }

public:
    explicit OneAtATimeVolume(FakeVolumeIO& volume) : m_Volume(volume) {}

    uint32_t ReadSectors(uint64_t first, void* buffer, uint32_t count) override
    {
        return Inside([&] {
            readThreads.push_back(std::this_thread::get_id());
            if (throwAt.has_value() && first <= *throwAt && *throwAt - first < count)
                throw std::runtime_error("read thrown");
            return m_Volume.ReadSectors(first, buffer, count);
        });
    }
    uint32_t GetDeviceType(uint32_t& type) override { return Inside([&] { return m_Volume.GetDeviceType(type); }); }
    uint32_t GetVolumeKind(uint32_t& kind) override { return Inside([&] { return m_Volume.GetVolumeKind(kind); }); }
    uint32_t GetGeometry(tagDeviceGeometry& g) override { return Inside([&] { return m_Volume.GetGeometry(g); }); }
    uint32_t GetDeviceName(std::string& name) override { return Inside([&] { return m_Volume.GetDeviceName(name); }); }
    bool IsRemovable() override { return Inside([&] { return m_Volume.IsRemovable(); }); }
    uint32_t GetVolumeIndex() override { return Inside([&] { return m_Volume.GetVolumeIndex(); }); }
    uint32_t GetDriveLetter(std::string& s) override { return Inside([&] { return m_Volume.GetDriveLetter(s); }); }
    bool Open(const tagVolumeInfo& info, uint32_t index) override
    {
        return Inside([&] { return m_Volume.Open(info, index); });
    }

    std::atomic<int> overlaps{0};
    std::vector<std::thread::id> readThreads;
    std::optional<uint64_t> throwAt;

private:
    FakeVolumeIO& m_Volume;
    std::atomic<int> m_nInside{0};
};

// A reader that also reads the volume it is attached to, as the stream readers and candidate checks do: the sector
// before each buffer, checked against the bytes. It can be made to throw at a chunk.
class ReadingReader : public RecordingReader {
public:
    explicit ReadingReader(FakeVolumeIO& volume) : RecordingReader(volume), m_Bytes(volume) {}

    uint32_t ScanFS(tagScanCounters* c, uint64_t first, const uint8_t* data, uint32_t count) override
    {
        if (throwAt.has_value() && first == *throwAt)
            throw std::runtime_error("reader thrown");
        RecordingReader::ScanFS(c, first, data, count);
        const uint64_t sector = first == 0 ? 0 : first - 1;
        uint8_t own[512];
        if (attached == nullptr || attached->ReadSectors(sector, own, 1) != 0 ||
            std::memcmp(own, m_Bytes.Bytes().data() + sector * 512, 512) != 0)
            ++ownReadsWrong;
        return 0;
    }

    int ownReadsWrong = 0;
    std::optional<uint64_t> throwAt;

private:
    FakeVolumeIO& m_Bytes;
};

// What a finished pass left: the chunks each reader was handed, the counters and the read errors.
struct Outcome {
    std::vector<std::pair<uint64_t, uint32_t>> chunks;
    uint32_t counter = 0;
    uint64_t errorSectors = 0;
    uint64_t errorChunks = 0;
    bool operator==(const Outcome&) const = default;
};

Outcome OutcomeOf(const KScanPass& pass, const RecordingReader& reader)
{
    Outcome o{{}, pass.GetCounters().u32FatFileEntries, pass.GetReadErrorSectors(), pass.GetReadErrorChunks()};
    for (const RecordingReader::Call& call : reader.calls)
        o.chunks.emplace_back(call.first, call.count);
    return o;
}

}  // namespace

TEST(KScanPass, ReadsAheadWithoutEverEnteringTheVolumeFromTwoThreadsAtOnce)
{
    struct Case {
        uint64_t sectors;
        uint64_t failing;   // a sector that cannot be read, or ~0
    };
    // Several chunks with a short last one; one with an unreadable chunk; one of many segments of chunks.
    const Case cases[] = {{2600, ~0ull}, {2600, 1500}, {70 * 512 + 3, 40000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sectors);
        FakeVolumeIO bytes(testsupport::PatternBytes(c.sectors * 512));
        if (c.failing != ~0ull)
            bytes.FailSector(c.failing);
        OneAtATimeVolume volume(bytes);
        ReadingReader first(bytes);
        ReadingReader second(bytes);
        IFileSystem* readers[] = {&first, &second};
        KScanPass pass;
        ASSERT_EQ(pass.Begin(&volume, readers), 0u);
        // During the pass the readers hold a view of the volume, not the volume itself.
        EXPECT_NE(first.attached, &volume);
        EXPECT_EQ(first.attached, second.attached);
        ASSERT_EQ(pass.Scan(), 0u);
        pass.End();
        EXPECT_EQ(volume.overlaps.load(), 0);
        EXPECT_EQ(first.attached, &volume);
        EXPECT_EQ(second.attached, &volume);

        // Every readable chunk in order, with its bytes; the unreadable one counted and skipped for both readers.
        const uint64_t chunks = (c.sectors + 511) / 512;
        Outcome expected;
        for (uint64_t at = 0; at < c.sectors; at += 512)
            if (c.failing == ~0ull || c.failing < at || c.failing >= at + 512)
                expected.chunks.emplace_back(at, static_cast<uint32_t>(std::min<uint64_t>(512, c.sectors - at)));
        expected.counter = static_cast<uint32_t>(2 * expected.chunks.size());
        expected.errorChunks = chunks - expected.chunks.size();
        expected.errorSectors = expected.errorChunks * 512;
        EXPECT_EQ(OutcomeOf(pass, first), expected);
        EXPECT_EQ(OutcomeOf(pass, second).chunks, expected.chunks);
        EXPECT_EQ(first.wrongBytes + second.wrongBytes + first.ownReadsWrong + second.ownReadsWrong, 0);

        // The pass's own reads: each chunk once, in ascending order, between the readers' one-sector reads.
        std::vector<std::pair<uint64_t, uint32_t>> passReads;
        for (const FakeVolumeIO::Read& read : bytes.Reads())
            if (read.count > 1 || read.first + 1 == c.sectors)
                passReads.push_back(testsupport::Span(read));
        ASSERT_EQ(passReads.size(), chunks);
        for (uint64_t i = 0; i < chunks; ++i)
            EXPECT_EQ(passReads[i].first, 512 * i);
        // The chunks were read on another thread than the calling one: all of them while they fit in the first
        // segment of 32 chunks, which always reads ahead.
        const std::thread::id self = std::this_thread::get_id();
        size_t otherThread = 0;
        for (std::thread::id id : volume.readThreads)
            otherThread += id != self ? 1 : 0;
        EXPECT_GE(otherThread, std::min<uint64_t>(chunks, 32));
    }
}

TEST(KScanPass, CancelledScanContinuesToTheSameOutcomeAsOneUncancelledPass)
{
    FakeVolumeIO bytes(testsupport::PatternBytes(2600 * 512));
    bytes.FailSector(1800);   // the fourth chunk
    OneAtATimeVolume volume(bytes);

    ReadingReader whole(bytes);
    IFileSystem* wholeList[] = {&whole};
    KScanPass uncancelled;
    ASSERT_EQ(uncancelled.Run(&volume, wholeList), 0u);
    const Outcome expected = OutcomeOf(uncancelled, whole);

    for (int k : {0, 1, 3, 4}) {
        SCOPED_TRACE(k);
        ReadingReader reader(bytes);
        IFileSystem* readers[] = {&reader};
        KScanPass pass;
        Client stop(k + 1);   // cancels before chunk k
        pass.SetClient(&stop);
        ASSERT_EQ(pass.Begin(&volume, readers), 0u);
        ASSERT_EQ(pass.Scan(), 1223u);
        EXPECT_TRUE(pass.WasCanceled());
        EXPECT_EQ(pass.GetPosition(), 512u * static_cast<uint64_t>(k));
        EXPECT_EQ(stop.values.size(), static_cast<size_t>(k));
        EXPECT_EQ(stop.ended, 1);
        EXPECT_EQ(pass.GetReadErrorChunks(), k == 4 ? 1u : 0u);

        Client rest;
        pass.SetClient(&rest);
        ASSERT_EQ(pass.Scan(), 0u);
        EXPECT_FALSE(pass.WasCanceled());
        EXPECT_EQ(rest.values.front(), 512u * static_cast<uint64_t>(k + 1));
        EXPECT_EQ(rest.values.back(), 2600u);
        pass.End();
        EXPECT_EQ(OutcomeOf(pass, reader), expected);
        EXPECT_EQ(reader.attached, &volume);
        EXPECT_EQ(reader.wrongBytes + reader.ownReadsWrong, 0);
    }
    EXPECT_EQ(volume.overlaps.load(), 0);
}

TEST(KScanPass, ReadersGetTheVolumeBackAndNoThreadOutlivesTheScan)
{
    FakeVolumeIO bytes(testsupport::PatternBytes(3000 * 512));
    OneAtATimeVolume volume(bytes);
    ReadingReader reader(bytes);
    IFileSystem* readers[] = {&reader};
    {
        // Discarded: Begin_ScanFS again, with the volume itself attached.
        KScanPass pass;
        ASSERT_EQ(pass.Begin(&volume, readers), 0u);
        ASSERT_EQ(pass.Scan(), 0u);
        pass.Discard();
        EXPECT_EQ(reader.attached, &volume);
        EXPECT_EQ(reader.log.substr(reader.log.size() - 2), "VB");
        // Begun and never ended: the pass gives the volume back as it goes.
        ASSERT_EQ(pass.Begin(&volume, readers), 0u);
        EXPECT_NE(reader.attached, &volume);
    }
    EXPECT_EQ(reader.attached, &volume);

    // A reader that throws, and a read that throws on the reading thread: the exception reaches the caller, and
    // the reading thread has been joined (a thread left running would end the program).
    reader.throwAt = 1024;
    KScanPass pass;
    ASSERT_EQ(pass.Begin(&volume, readers), 0u);
    EXPECT_THROW(pass.Scan(), std::runtime_error);
    EXPECT_EQ(pass.GetPosition(), 1024u);
    reader.throwAt.reset();
    volume.throwAt = 2000;
    EXPECT_THROW(pass.Scan(), std::runtime_error);
    EXPECT_EQ(pass.GetPosition(), 1536u);
    pass.End();
    EXPECT_EQ(reader.attached, &volume);
    EXPECT_EQ(volume.overlaps.load(), 0);
}
