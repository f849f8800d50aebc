// The sector scan pass that the full scan and the deep scan share: the volume is read once, in ascending order, a
// chunk at a time, and every reader is handed the same buffer of a chunk through IFileSystem::ScanFS.
//
// While the readers look at one chunk on the calling thread, a second thread reads the next chunks into a ring of
// buffers (up to 2 MiB ahead), so that reading and scanning overlap; the pass measures, segment by segment, whether
// that is faster than reading and scanning in turn on the calling thread, and goes the faster way. The readers are
// still called only on the calling thread, in list order, chunk after chunk. During the pass the readers are
// attached to a locked view of the volume (every call into the volume, theirs and the reading thread's, holds one
// mutex); End and Discard attach the volume itself again before they call the readers. Without a second thread or a
// second buffer, or without readers, the pass reads and scans in turn on the calling thread.
//
// A pass is Begin (SetVolume and Begin_ScanFS on every reader, counters zeroed), Scan (every chunk from the current
// position to the volume's end, or until the progress client cancels), then End (End_ScanFS on every reader: keep
// what was collected, also after a cancel) or Discard (Begin_ScanFS again: forget it). Run does Begin, Scan, End.
//
// Progress goes to this object's IProgress_Server: SetMaxValue (total sectors) and BeginProgress when Scan starts,
// SetValue (the sectors passed so far) after every chunk, EndProgress when it stops; IsCanceled is asked before
// every chunk. A client that shows the pass reads the counters and the read errors from here when it is told a new
// value, and refreshes its display as often as it likes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kernel/base/iprogress.h"
#include "kernel/base/kbuffer.h"
#include "kernel/volume/klockedvolumeio.h"
#include "kernel/fs/tagfsinfo.h"

class IFileSystem;
class IVolumeIO;
struct tagDeviceGeometry;

class KScanPass : public IProgress_Server {
public:
    // Sectors per chunk; a floppy is read one track at a time instead.
    static constexpr uint32_t kChunkSectors = 512;
    // A buffer is never larger than this: a chunk of very large sectors holds fewer of them.
    static constexpr uint64_t kMaxBufferBytes = uint64_t(64) << 20;

    KScanPass() = default;
    // A pass begun and never ended or discarded attaches the volume itself to its readers again, so none is left
    // with the locked view: readers must then outlive the pass.
    ~KScanPass() override;
    KScanPass(const KScanPass&) = delete;
    KScanPass& operator=(const KScanPass&) = delete;

    // The sectors of one chunk: the sectors per track of a floppy (device type 0) when the geometry gives a
    // usable number, else 512; cut so that the chunk's bytes stay within kMaxBufferBytes. 0 when not even one
    // sector of that size fits.
    static uint32_t ChunkSectorsFor(uint32_t u32DeviceType, const tagDeviceGeometry& geometry);

    // Prepares a pass over the volume for the readers (not owned; called in list order; null entries are passed
    // over). Reads the geometry, chooses the chunk and allocates the buffers; only then attaches the locked view of
    // the volume to every reader, calls its Begin_ScanFS and zeroes the counters. 0 success; 16 without a volume;
    // the volume's code when its geometry cannot be read; 87 for a sector size of 0 or one too large for a buffer;
    // 8 when not even one buffer can be allocated. On failure no reader is touched.
    uint32_t Begin(IVolumeIO* pVolume, std::span<IFileSystem* const> readers);
    // Reads and hands out chunk after chunk from the current position. A chunk that cannot be read is counted
    // and skipped for every reader. 0 when the end of the volume was reached, 1223 when the client cancelled
    // (the position then stays at the first sector not handed out; a chunk read ahead is dropped, and a later
    // Scan reads it again), 16 before a successful Begin. The reading thread has stopped when Scan returns or
    // throws.
    uint32_t Scan();
    // End_ScanFS (End) or Begin_ScanFS (Discard) on every reader, in list order, each with the volume itself
    // attached again first, and with the client attached during its call and detached after it (null: the
    // do-nothing client).
    void End(IProgress_Client* pClient = nullptr);
    void Discard(IProgress_Client* pClient = nullptr);
    // Begin, Scan and End: a finished or cancelled pass is kept. Begin's code when it fails (nothing ran), else
    // Scan's.
    uint32_t Run(IVolumeIO* pVolume, std::span<IFileSystem* const> readers);

    const tagScanCounters& GetCounters() const { return m_Counters; }
    uint64_t GetTotalSectors() const { return m_u64TotalSectors; }
    // The first sector not yet passed: the total once the pass has reached the end.
    uint64_t GetPosition() const { return m_u64Position; }
    uint32_t GetChunkSectors() const { return m_u32ChunkSectors; }
    uint32_t GetBytesPerSector() const { return m_u32BytesPerSector; }
    // Sectors of the chunks that could not be read, and how many chunks those were.
    uint64_t GetReadErrorSectors() const { return m_u64ReadErrorSectors; }
    uint64_t GetReadErrorChunks() const { return m_u64ReadErrorChunks; }
    bool WasCanceled() const { return m_bCanceled; }

private:
    class ChunkReader;

    void CallReaders(bool bEnd, IProgress_Client* pClient);
    void AttachVolume();
    // The sectors of the chunk that starts at u64First.
    uint32_t ChunkAt(uint64_t u64First) const;
    // Counts a failed read (code not 0) or hands the chunk to every reader; then moves the position past it and
    // tells the client.
    void HandOut(uint64_t u64First, uint32_t u32Count, uint32_t code, const uint8_t* pData);
    // The loops of Scan, each up to the sector u64End (a chunk boundary or the total): read and scan in turn, or
    // read ahead on the reading thread (adding the seconds spent waiting for it to `waited`); and the one that goes
    // from the one to the other by what each takes. true when cancelled.
    bool ScanInTurn(uint64_t u64End);
    bool ScanAhead(ChunkReader& reader, uint64_t u64End, double& waited);
    bool ScanChoosing(ChunkReader& reader);

    IVolumeIO* m_pVolume = nullptr;
    // The view the readers have during the pass (m_bLockedAttached), and that the reading thread reads through.
    KLockedVolumeIO m_LockedVolume;
    bool m_bLockedAttached = false;
    std::vector<IFileSystem*> m_Readers;
    // Read ahead, the chunks go into these in turn, up to kMaxAheadBytes of them (at least two, at most
    // kMaxAheadBuffers): the reading thread may run that far ahead, which rides out its short stalls. The first
    // alone serves a pass that reads in turn; m_nAheadBuffers counts those allocated.
    static constexpr size_t kMaxAheadBuffers = 8;
    static constexpr uint64_t kMaxAheadBytes = uint64_t(2) << 20;
    KBuffer m_Buffers[kMaxAheadBuffers];
    size_t m_nAheadBuffers = 0;
    tagScanCounters m_Counters;
    uint64_t m_u64TotalSectors = 0;
    uint64_t m_u64Position = 0;
    uint32_t m_u32ChunkSectors = 0;
    uint32_t m_u32BytesPerSector = 0;
    uint64_t m_u64ReadErrorSectors = 0;
    uint64_t m_u64ReadErrorChunks = 0;
    bool m_bCanceled = false;
};
