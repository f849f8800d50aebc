/*
 * Reads a volume front to back in chunks and hands each chunk that was read to every file system
 * reader. Begin sizes the buffer and prepares the readers, Scan does the reading, and End or
 * Discard follows; Run chains Begin, Scan and End. The position and error counts are members that
 * Begin resets, so a later Scan goes on from where a canceled one stopped. The volume and readers
 * are held by pointer and must stay valid throughout.
 */
#include "kernel/kscanpass.h"

#include <algorithm>
#include <new>

#include "kernel/debugtrace.h"
#include "kernel/ideviceio.h"
#include "kernel/ifilesystem.h"
#include "platform/win32error.h"

uint32_t KScanPass::ChunkSectorsFor(uint32_t u32DeviceType, const tagDeviceGeometry& geometry)
{
    const uint64_t bps = geometry.u32BytesPerSector;
    // Zero would divide by zero below, and a sector above the limit would not fit the buffer.
    // Begin reports the returned 0 as an invalid parameter.
    if (bps == 0 || bps > kMaxBufferBytes)
        return 0;
    uint64_t sectors = kChunkSectors;
    const uint32_t track = geometry.u32SectorsPerTrack;
    // A floppy is read one track at a time if a track is no longer than the usual chunk: 18
    // sectors per track gives chunks of 18, subject to the byte limit below.
    if (u32DeviceType == kDeviceTypeFloppy && track > 0 && track <= kChunkSectors)
        sectors = track;
    return static_cast<uint32_t>(std::min(sectors, kMaxBufferBytes / bps));
}

uint32_t KScanPass::Begin(IVolumeIO* pVolume, std::span<IFileSystem* const> readers)
{
    if (pVolume == nullptr)
        return win32::kNoVolume;
    tagDeviceGeometry geometry;
    if (uint32_t code = pVolume->GetGeometry(geometry); code != 0)
        return code;
    uint32_t type = kDeviceTypeHardDisk;
    // An unknown device type does not stop the scan, as it only affects the chunk size. The
    // default is set again because the failed call may have written to the variable.
    if (pVolume->GetDeviceType(type) != 0)
        type = kDeviceTypeHardDisk;
    const uint32_t chunk = ChunkSectorsFor(type, geometry);
    if (chunk == 0)
        return win32::kInvalidParameter;
    // ChunkSectorsFor keeps chunk * bytes per sector within kMaxBufferBytes, so it fits the buffer's length.
    if (m_Buffer.Alloc(chunk * geometry.u32BytesPerSector) == nullptr)
        return win32::kNotEnoughMemory;
    try {
        m_Readers.clear();
        for (IFileSystem* reader : readers)
            if (reader != nullptr)
                m_Readers.push_back(reader);
    } catch (const std::bad_alloc&) {
        // Scan refuses to run without a buffer, so an incomplete reader list is never scanned.
        m_Buffer.Free();
        return win32::kNotEnoughMemory;
    }
    m_pVolume = pVolume;
    m_u64TotalSectors = geometry.u64TotalSectors;
    m_u32ChunkSectors = chunk;
    m_u32BytesPerSector = geometry.u32BytesPerSector;
    m_u64Position = 0;
    m_u64ReadErrorSectors = 0;
    m_u64ReadErrorChunks = 0;
    m_bCanceled = false;
    // Each reader gets its volume before its scan is started.
    for (IFileSystem* reader : m_Readers) {
        reader->SetVolume(pVolume);
        reader->Begin_ScanFS();
    }
    m_Counters = tagScanCounters{};
    return 0;
}

uint32_t KScanPass::Scan()
{
    if (m_pVolume == nullptr || m_Buffer.GetBuffer() == nullptr)
        return win32::kNoVolume;
    uint8_t* const buffer = m_Buffer.GetBuffer();
    IFileSystem* const* const readers = m_Readers.data();
    const size_t readerCount = m_Readers.size();
    m_bCanceled = false;
    SetMaxValue(m_u64TotalSectors);
    BeginProgress();
    uint32_t result = 0;
    while (m_u64Position < m_u64TotalSectors) {
        // Cancel is noticed only between chunks, before the position moves, so no chunk is left
        // half delivered.
        if (IsCanceled()) {
            m_bCanceled = true;
            result = win32::kCancelled;
            break;
        }
        const uint64_t first = m_u64Position;
        // The last chunk may be shorter: 1000 sectors in chunks of 256 are read as 256, 256, 256
        // and 232.
        const auto n = static_cast<uint32_t>(std::min<uint64_t>(m_u32ChunkSectors, m_u64TotalSectors - first));
        // A failed read counts the whole chunk as errors, even if one sector caused it, and the
        // readers do not see it. The scan continues, and its result stays 0.
        if (uint32_t code = m_pVolume->ReadSectors(first, buffer, n); code != 0) {
            m_u64ReadErrorSectors += n;
            ++m_u64ReadErrorChunks;
            DebugTrace("KScanPass::Scan: ReadSectors(%llu, %u) failed: %u\n", static_cast<unsigned long long>(first),
                       n, code);
        } else {
            for (size_t i = 0; i < readerCount; ++i)
                readers[i]->ScanFS(&m_Counters, first, buffer, n);
        }
        // Moves on after a failed read too; otherwise the loop would repeat the same chunk
        // forever.
        m_u64Position = first + n;
        SetValue(m_u64Position);
    }
    EndProgress();
    return result;
}

void KScanPass::CallReaders(bool bEnd, IProgress_Client* pClient)
{
    // The client is attached only around each reader's call, so no reader is left with a pointer
    // to it afterwards.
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

// Starts the readers' scan afresh instead of ending it; the pass's own position and buffer stay as
// they are.
void KScanPass::Discard(IProgress_Client* pClient)
{
    CallReaders(false, pClient);
}

uint32_t KScanPass::Run(IVolumeIO* pVolume, std::span<IFileSystem* const> readers)
{
    if (uint32_t code = Begin(pVolume, readers); code != 0)
        return code;
    // End runs even after a cancel, so the readers finish with the chunks they got; the caller
    // still receives Scan's code.
    const uint32_t result = Scan();
    End();
    return result;
}
