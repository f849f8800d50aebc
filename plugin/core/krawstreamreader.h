// A byte reader over one candidate file that starts at a given sector: bytes inside the scan buffer come straight
// from it, everything else through a 32 KiB window read from the volume.
#pragma once

#include <cstdint>

#include "contract/rawcontract.h"

class KRawStreamReader {
public:
    static constexpr uint32_t kCacheSize = 32768;

    // The file starts at sector u64FirstSector of the buffer's volume (inside the buffer or not).
    KRawStreamReader(const tagRawScanBuffer* pScan, uint64_t u64FirstSector);
    KRawStreamReader(const KRawStreamReader&) = delete;
    KRawStreamReader& operator=(const KRawStreamReader&) = delete;

    // Delivers n bytes from the current position and moves past them. False when they cannot all be delivered (a
    // sector size of 0 or below, or above the window's size); the bytes not delivered are then zero. Sectors that
    // the volume cannot read (a bad sector, or one past the volume's end) count as zero bytes: the read still
    // succeeds, and HadReadError() tells once such bytes were delivered.
    bool Read(void* pDestination, uint32_t n);
    // One byte; 0 when it cannot be read.
    uint8_t ReadByte();
    bool Seek(uint64_t u64Offset);
    bool Skip(int64_t s64Delta);
    uint64_t Tell() const { return static_cast<uint64_t>(m_s64Position); }
    // True once a read of the volume failed (its bytes were delivered as zeros).
    bool HadReadError() const { return m_bReadError; }
    // The file offset of the first byte that came from a sector the volume could not read, in the first read that
    // met one; INT64_MAX while none did. The bytes before it were read as they are on the volume.
    int64_t ReadErrorAt() const { return m_s64ReadErrorAt; }

private:
    // Reads the window that holds sector u64Sector, whose first byte is at file offset s64Start.
    void Refill(uint64_t u64Sector, int64_t s64Start, int64_t s64Bytes);

    const tagRawScanBuffer* m_pScan;
    uint64_t m_s64FirstSector;
    int64_t m_s64Position = 0;       // offset of the next byte from the file's first sector; may be negative
    int64_t m_s64CacheStart = -1;    // file offset of the window's first byte
    uint32_t m_u32CacheLength = 0;   // 0: the window is empty
    uint64_t m_u64FailedSectors = 0; // bit i: sector i of the window could not be read (a window has at most 64)
    bool m_bReadError = false;
    int64_t m_s64ReadErrorAt = INT64_MAX;
    uint8_t m_Cache[kCacheSize];
};
