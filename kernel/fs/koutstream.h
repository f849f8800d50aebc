// A read stream over a list of sector runs on a volume.
#pragma once

#include <cstdint>

#include "contract/rawcontract.h"
#include "kernel/base/kbuffer.h"
#include "kernel/fs/kseekablestream.h"
#include "kernel/fs/streamvector.h"
#include "kernel/fs/tagfilenode.h"

class KOutStream : public KSeekableStream {
public:
    // Name and size from the record when one is given; bytes per sector from the volume's geometry, else 512.
    KOutStream(const tagFileNode* pRecord, IVolumeIO* pVolume);

    uint32_t SetRuns(const StreamVector& runs);
    const StreamVector& GetRuns() const { return m_Runs; }
    void SetBytesPerSector(uint32_t u32BytesPerSector);
    uint32_t GetBytesPerSector() const { return m_u32BytesPerSector; }

    // The run that holds the position, with the sector in the run, the byte in that sector and the bytes to the
    // run's end; -1 when the position lies beyond the last run.
    int64_t LocatePosition(uint64_t& u64SectorInRun, uint32_t& u32ByteInSector, uint64_t& u64BytesToRunEnd);

    // Reads from the position on. 1: done says how many bytes arrived (fewer than wanted only at the end of the
    // file; at the end itself 0 bytes and no device access); 4: the runs ended before the size; 2: no volume, a
    // null buffer, a position beyond the runs, or a device read that failed (done counts the bytes delivered).
    uint32_t Read(void* pBuffer, uint64_t u64Wanted, uint64_t* pDone) override;

private:
    bool ReadRunBytes(uint64_t u64FirstSector, uint32_t u32ByteInSector, uint8_t* pOut, uint64_t u64Length);

    StreamVector m_Runs;
    IVolumeIO* m_pVolume;
    uint32_t m_u32BytesPerSector = 512;
    KBuffer m_Work;
    // The last run located and the file offset where it starts, so that reading on does not walk from the start.
    size_t m_CachedRun = 0;
    uint64_t m_u64CachedRunStart = 0;
};
