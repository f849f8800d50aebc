#include "kernel/fs/kscanpass.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "kernel/base/debugtrace.h"
#include "kernel/device/ideviceio.h"
#include "kernel/fs/ifilesystem.h"
#include "platform/win32error.h"

uint32_t KScanPass::ChunkSectorsFor(uint32_t u32DeviceType, const tagDeviceGeometry& geometry)
{
    const uint64_t bps = geometry.u32BytesPerSector;
    if (bps == 0 || bps > kMaxBufferBytes)
        return 0;
    uint64_t sectors = kChunkSectors;
    const uint32_t track = geometry.u32SectorsPerTrack;
    if (u32DeviceType == kDeviceTypeFloppy && track > 0 && track <= kChunkSectors)
        sectors = track;
    return static_cast<uint32_t>(std::min(sectors, kMaxBufferBytes / bps));
}

// The reading thread: reads the chunks asked for, one after the other, each into the buffer given with it. There
// is a place for a question per buffer, used in turn, so that later chunks can be asked for while one is being
// read: the thread then goes on without waiting. A buffer asked for belongs to this thread until its answer has
// been taken.
class KScanPass::ChunkReader {
public:
    explicit ChunkReader(IVolumeIO& volume) : m_Volume(volume) {}
    ~ChunkReader() { Stop(); }
    ChunkReader(const ChunkReader&) = delete;
    ChunkReader& operator=(const ChunkReader&) = delete;

    // false when the thread cannot be started.
    bool Start()
    {
        try {
            m_Thread = std::thread(&ChunkReader::Run, this);
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }

    // Asks for a chunk in the next place (0, 1, ..., 0, ...); that place's previous answer must have been taken.
    void Ask(uint64_t u64First, uint8_t* pBuffer, uint32_t u32Count)
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            Slot& slot = m_Slots[m_nAskNext];
            slot.u64First = u64First;
            slot.pBuffer = pBuffer;
            slot.u32Count = u32Count;
            slot.bAsked = true;
            m_nAskNext = (m_nAskNext + 1) % kMaxAheadBuffers;
        }
        m_Asked.notify_one();
    }

    // Waits for the answer to the oldest question not yet taken: the read's code. What the read threw is thrown
    // here.
    uint32_t Take()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        Slot& slot = m_Slots[m_nTakeNext];
        m_Answered.wait(lock, [&slot] { return slot.bAnswered; });
        slot.bAnswered = false;
        m_nTakeNext = (m_nTakeNext + 1) % kMaxAheadBuffers;
        if (slot.error)
            std::rethrow_exception(std::exchange(slot.error, nullptr));
        return slot.u32Code;
    }

    // Whether the answer that the next Take gives is there already.
    bool NextReady()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Slots[m_nTakeNext].bAnswered;
    }

    // Ends the thread: a read under way is finished first, questions not yet taken up are dropped.
    void Stop()
    {
        if (!m_Thread.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_bStop = true;
        }
        m_Asked.notify_one();
        m_Thread.join();
    }

private:
    struct Slot {
        uint64_t u64First = 0;
        uint8_t* pBuffer = nullptr;
        uint32_t u32Count = 0;
        bool bAsked = false;
        bool bAnswered = false;
        uint32_t u32Code = 0;
        std::exception_ptr error;
    };

    void Run()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (size_t next = 0;; next = (next + 1) % kMaxAheadBuffers) {
            Slot& slot = m_Slots[next];
            m_Asked.wait(lock, [this, &slot] { return slot.bAsked || m_bStop; });
            if (m_bStop)
                return;
            slot.bAsked = false;
            const uint64_t first = slot.u64First;
            uint8_t* const buffer = slot.pBuffer;
            const uint32_t count = slot.u32Count;
            lock.unlock();
            uint32_t code = win32::kReadFault;
            std::exception_ptr error;
            try {
                code = m_Volume.ReadSectors(first, buffer, count);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            slot.u32Code = code;
            slot.error = error;
            slot.bAnswered = true;
            m_Answered.notify_one();
        }
    }

    IVolumeIO& m_Volume;
    std::thread m_Thread;
    std::mutex m_Mutex;
    std::condition_variable m_Asked;
    std::condition_variable m_Answered;
    Slot m_Slots[kMaxAheadBuffers];
    size_t m_nAskNext = 0;
    size_t m_nTakeNext = 0;
    bool m_bStop = false;
};

KScanPass::~KScanPass()
{
    AttachVolume();
}

void KScanPass::AttachVolume()
{
    if (!m_bLockedAttached)
        return;
    m_bLockedAttached = false;
    for (IFileSystem* reader : m_Readers)
        reader->SetVolume(m_pVolume);
}

uint32_t KScanPass::Begin(IVolumeIO* pVolume, std::span<IFileSystem* const> readers)
{
    if (pVolume == nullptr)
        return win32::kNoVolume;
    tagDeviceGeometry geometry;
    if (uint32_t code = pVolume->GetGeometry(geometry); code != 0)
        return code;
    uint32_t type = kDeviceTypeHardDisk;
    if (pVolume->GetDeviceType(type) != 0)
        type = kDeviceTypeHardDisk;
    const uint32_t chunk = ChunkSectorsFor(type, geometry);
    if (chunk == 0)
        return win32::kInvalidParameter;
    // ChunkSectorsFor keeps chunk * bytes per sector within kMaxBufferBytes, so it fits a buffer's length. Without
    // the second buffer the pass reads and scans in turn.
    const uint32_t bytes = chunk * geometry.u32BytesPerSector;
    if (m_Buffers[0].Alloc(bytes) == nullptr)
        return win32::kNotEnoughMemory;
    const size_t wanted = static_cast<size_t>(std::clamp<uint64_t>(kMaxAheadBytes / bytes, 2, kMaxAheadBuffers));
    m_nAheadBuffers = 1;
    while (m_nAheadBuffers < wanted && m_Buffers[m_nAheadBuffers].Alloc(bytes) != nullptr)
        ++m_nAheadBuffers;
    for (size_t i = m_nAheadBuffers; i < kMaxAheadBuffers; ++i)
        m_Buffers[i].Free();
    if (m_nAheadBuffers < 2)
        DebugTrace("KScanPass::Begin: no second buffer of %u bytes, no reading ahead\n", bytes);
    // A pass begun before and never ended gives its readers their volume back first.
    AttachVolume();
    try {
        m_Readers.clear();
        for (IFileSystem* reader : readers)
            if (reader != nullptr)
                m_Readers.push_back(reader);
    } catch (const std::bad_alloc&) {
        for (KBuffer& buffer : m_Buffers)
            buffer.Free();
        m_nAheadBuffers = 0;
        return win32::kNotEnoughMemory;
    }
    m_pVolume = pVolume;
    m_LockedVolume.SetTarget(pVolume);
    m_u64TotalSectors = geometry.u64TotalSectors;
    m_u32ChunkSectors = chunk;
    m_u32BytesPerSector = geometry.u32BytesPerSector;
    m_u64Position = 0;
    m_u64ReadErrorSectors = 0;
    m_u64ReadErrorChunks = 0;
    m_bCanceled = false;
    m_bLockedAttached = true;
    for (IFileSystem* reader : m_Readers) {
        reader->SetVolume(&m_LockedVolume);
        reader->Begin_ScanFS();
    }
    m_Counters = tagScanCounters{};
    return 0;
}

uint32_t KScanPass::ChunkAt(uint64_t u64First) const
{
    return static_cast<uint32_t>(std::min<uint64_t>(m_u32ChunkSectors, m_u64TotalSectors - u64First));
}

void KScanPass::HandOut(uint64_t u64First, uint32_t u32Count, uint32_t code, const uint8_t* pData)
{
    if (code != 0) {
        m_u64ReadErrorSectors += u32Count;
        ++m_u64ReadErrorChunks;
        DebugTrace("KScanPass::Scan: ReadSectors(%llu, %u) failed: %u\n", static_cast<unsigned long long>(u64First),
                   u32Count, code);
    } else {
        for (IFileSystem* reader : m_Readers)
            reader->ScanFS(&m_Counters, u64First, pData, u32Count);
    }
    m_u64Position = u64First + u32Count;
    SetValue(m_u64Position);
}

bool KScanPass::ScanInTurn(uint64_t u64End)
{
    uint8_t* const buffer = m_Buffers[0].GetBuffer();
    while (m_u64Position < u64End) {
        if (IsCanceled())
            return true;
        const uint64_t first = m_u64Position;
        const uint32_t n = ChunkAt(first);
        HandOut(first, n, m_pVolume->ReadSectors(first, buffer, n), buffer);
    }
    return false;
}

bool KScanPass::ScanAhead(ChunkReader& reader, uint64_t u64End, double& waited)
{
    // The chunks go into the buffers in turn. The first ones are asked for at once; once the readers are done with
    // a buffer, the first chunk not yet asked for is asked for into it, so that the reading thread stays that many
    // chunks ahead of the readers. Nothing past u64End is asked for: every question is answered and taken by the
    // end.
    const size_t count = m_nAheadBuffers;
    uint64_t asked = m_u64Position;   // the first sector not yet asked for
    for (size_t i = 0; i < count && asked < u64End; ++i) {
        reader.Ask(asked, m_Buffers[i].GetBuffer(), ChunkAt(asked));
        asked += ChunkAt(asked);
    }
    size_t current = 0;
    while (m_u64Position < u64End) {
        if (IsCanceled())
            return true;
        const uint64_t first = m_u64Position;
        const uint32_t n = ChunkAt(first);
        const auto askedAt = std::chrono::steady_clock::now();
        const uint32_t code = reader.Take();
        waited += std::chrono::duration<double>(std::chrono::steady_clock::now() - askedAt).count();
        const size_t following = (current + 1) % count;
        if (first + n < asked && reader.NextReady()) {
            const uint8_t* p = m_Buffers[following].GetBuffer();
            const uint64_t len = uint64_t{ChunkAt(first + n)} * m_u32BytesPerSector;
            for (uint64_t k = 0; k < len; k += 64)
                __builtin_prefetch(p + k, 0, 2);
        }
        HandOut(first, n, code, m_Buffers[current].GetBuffer());
        if (asked < u64End) {
            reader.Ask(asked, m_Buffers[current].GetBuffer(), ChunkAt(asked));
            asked += ChunkAt(asked);
        }
        current = (current + 1) % count;
    }
    return false;
}

bool KScanPass::ScanChoosing(ChunkReader& reader)
{
    // Reading ahead pays when the readers take their time, but can cost when they are quick and the reading is
    // quick too (an image in the page cache): each chunk then travels from one processor's cache to the other's.
    // So the pass goes in segments. It reads ahead while that hides the reading (the calling thread waited for
    // less than a quarter of the segment). Otherwise it compares the time per sector of the two ways, reading ahead
    // first, in turn next, then the faster, trying the other again every kRetrySegments segments.
    constexpr uint64_t kSegmentChunks = 32;
    constexpr uint64_t kRetrySegments = 16;
    double secondsPerSector[2] = {-1, -1};   // in turn, ahead; below 0 while not measured
    bool aheadHides = false;
    for (uint64_t segment = 0; m_u64Position < m_u64TotalSectors; ++segment) {
        size_t way = 1;
        if (secondsPerSector[1] < 0 || aheadHides)
            way = 1;
        else if (secondsPerSector[0] < 0)
            way = 0;
        else
            way = (secondsPerSector[1] <= secondsPerSector[0] ? 1 : 0) ^ (segment % kRetrySegments == 0 ? 1 : 0);
        const uint64_t first = m_u64Position;
        const uint64_t end = first + std::min(m_u64TotalSectors - first, kSegmentChunks * m_u32ChunkSectors);
        const auto start = std::chrono::steady_clock::now();
        double waited = 0;
        if (way == 1 ? ScanAhead(reader, end, waited) : ScanInTurn(end))
            return true;
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        secondsPerSector[way] = took / static_cast<double>(m_u64Position - first);
        if (way == 1)
            aheadHides = waited < took / 4;
    }
    return false;
}

uint32_t KScanPass::Scan()
{
    if (m_pVolume == nullptr || m_Buffers[0].GetBuffer() == nullptr)
        return win32::kNoVolume;
    m_bCanceled = false;
    SetMaxValue(m_u64TotalSectors);
    BeginProgress();
    {
        // Reading ahead only pays while readers work, and is safe only while they hold the locked view.
        ChunkReader reader(m_LockedVolume);
        if (m_bLockedAttached && !m_Readers.empty() && m_nAheadBuffers >= 2 && reader.Start())
            m_bCanceled = ScanChoosing(reader);
        else
            m_bCanceled = ScanInTurn(m_u64TotalSectors);
    }
    EndProgress();
    return m_bCanceled ? win32::kCancelled : 0;
}

void KScanPass::CallReaders(bool bEnd, IProgress_Client* pClient)
{
    AttachVolume();
    for (IFileSystem* reader : m_Readers) {
        reader->SetClient(pClient);
        if (bEnd)
            reader->End_ScanFS();
        else
            reader->Begin_ScanFS();
        reader->SetClient(nullptr);
    }
}

void KScanPass::End(IProgress_Client* pClient)
{
    CallReaders(true, pClient);
}

void KScanPass::Discard(IProgress_Client* pClient)
{
    CallReaders(false, pClient);
}

uint32_t KScanPass::Run(IVolumeIO* pVolume, std::span<IFileSystem* const> readers)
{
    if (uint32_t code = Begin(pVolume, readers); code != 0)
        return code;
    const uint32_t result = Scan();
    End();
    return result;
}
