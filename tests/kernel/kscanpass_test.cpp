// The scan pass: chunks, one read each, the same buffer for every reader in ascending order, unreadable chunks
// counted and skipped, cancellation, and End_ScanFS (or Begin_ScanFS for a discard) at the end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/ideviceio.h"
#include "kernel/ifilesystem.h"
#include "kernel/kscanpass.h"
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
            // The very same buffer and counters, no copy per reader or per chunk.
            EXPECT_EQ(first.calls[i].data, first.calls[0].data);
            EXPECT_EQ(second.calls[i].data, first.calls[i].data);
            EXPECT_EQ(second.calls[i].first, at);
            EXPECT_EQ(second.calls[i].counters, &pass.GetCounters());
            at += c.chunks[i];
        }
        EXPECT_EQ(first.wrongBytes + second.wrongBytes, 0);
        // Attached and begun before the first buffer, ended after the last.
        EXPECT_EQ(first.log, "VB" + std::string(c.chunks.size(), 'S') + "E");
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
    EXPECT_EQ(second.log, "VBSSE");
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
    EXPECT_EQ(third.log, "VBE");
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
    EXPECT_EQ(reader.log, "VBSSE");
    EXPECT_EQ(pass.GetPosition(), 1024u);
    EXPECT_EQ(volume.ReadCalls(), 2u);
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
    EXPECT_EQ(other.log, "VBSEB");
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
