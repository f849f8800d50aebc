// The volume-reading core of the NTFS reader and of its full scan: an NTFS geometry on a volume (sectors per
// cluster, per FILE record and per index block, where the partition starts) and the $MFT's runs, with what reads
// through them: mapping pairs into runs, the $MFT's own runs from its record 0, record addressing over the $MFT as
// one byte stream (record r at byte r times the record size, so a record may straddle two runs), and FILE records
// read through a read-ahead window.
//
// Every number comes from the disk and is untrusted: record and index-block sizes are 512 to 4096 bytes, run lists
// are decoded inside their attribute, and counts are bounded by what the volume can hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contract/rawcontract.h"
#include "kernel/base/kbuffer.h"
#include "kernel/base/lereader.h"
#include "kernel/fs/streamvector.h"

class KNtfsVolume {
public:
    // Bytes of the MFT read-ahead window.
    static constexpr uint32_t kCacheBytes = 64512;
    static constexpr uint64_t kUnknownSector = ~0ULL;

    // The $MFT's runs from its record 0 at sector: the record must pass the full record check, be named "$MFT"
    // and hold a non-resident $DATA. The data size of that $DATA is written to pDataSize when given.
    bool GetMFTRange(uint64_t s64MFTAddress, StreamVector* pRuns, uint64_t* pDataSize = nullptr);
    // Mapping pairs into runs of volume sectors (this geometry's sectors per cluster and partition start). False,
    // and no runs, for a field wider than 4 bytes, a pair that runs past the given length, or a cluster number
    // that leaves the volume's range.
    bool DecodeDataRuns(const uint8_t* pPairs, uint32_t u32Length, StreamVector* pRuns);
    static bool DecodeDataRuns(LeReader pairs, uint32_t u32SectorsPerCluster, uint64_t u64PartitionStart,
                               StreamVector& runs);

    // Record addressing over the $MFT as one byte stream. RecordToSector: the volume sector where record r
    // starts (all ones when the runs do not reach it); SectorToRecord: the record that holds a volume sector (all
    // ones when no run holds it); GetRecordCount: the records the runs hold, bounded by the $MFT's data size when
    // known and by the volume.
    uint64_t RecordToSector(uint32_t u32Record) const;
    uint32_t SectorToRecord(uint64_t u64Sector) const;
    uint32_t GetRecordCount() const;
    // Record r into out (one record's bytes) through the read-ahead window. 0; 87 without a volume or geometry;
    // 1627 when the runs do not reach it; else the volume's read code. A record in a sparse run reads as zeros.
    uint32_t ReadFileRecord(uint32_t u32Record, uint8_t* pOut);
    // Record r's bytes where they lie: in the read-ahead window (read into it first when it does not hold them),
    // else read into pScratch (one record's bytes). Null, with the code as ReadFileRecord gives it, when they
    // cannot be read. Whoever changes the bytes in the window (applies fixups) must empty the window after.
    uint8_t* LocateFileRecord(uint32_t u32Record, uint8_t* pScratch, uint32_t& u32Code);
    // The same without the window (the record's sectors only).
    uint32_t ReadFileRecordDirect(uint32_t u32Record, uint8_t* pOut);

    // UTF-16LE to UTF-8, "_" for what cannot be converted; a name that could leave its folder as a path part is
    // made safe: "/" and NUL become "_", and "", "." and ".." become "_", "_" and "__".
    static bool UnicodeToString(const uint8_t* pText, int32_t nLength, std::string& strOut);

    const StreamVector& GetMftRuns() const { return m_MftRuns; }
    uint32_t GetBytesPerSector() const { return m_u32BytesPerSector; }
    uint32_t GetSectorsPerCluster() const { return m_u32SectorsPerCluster; }
    uint32_t GetSectorsPerRecord() const { return m_u32SectorsPerRecord; }
    uint32_t GetSectorsPerIndex() const { return m_u32SectorsPerIndex; }
    uint64_t GetVolumeTotalSectors() const { return m_s64VolumeTotalSector; }
    uint64_t GetPartitionStart() const { return m_s64PartitionStart; }

protected:
    // Every member as after construction (the volume detached).
    void ResetVolume();
    // Reads a volume of this sector size and length.
    void AttachVolume(IVolumeIO* pVolume, uint32_t u32BytesPerSector, uint64_t u64TotalSectors);
    void SetMftRuns(const StreamVector& runs, uint64_t u64DataSize);
    // Sectors per cluster, per record and the bytes per sector make a volume this core can read.
    bool IsGeometrySound() const;
    uint32_t RecordBytes() const { return m_u32SectorsPerRecord * m_u32BytesPerSector; }
    // The run that holds stream sector s of the $MFT (the index into m_MftRuns), or -1.
    int64_t FindMftRun(uint64_t u64StreamSector) const;
    // count sectors of the $MFT from stream sector first, run by run (sparse ones as zeros).
    uint32_t ReadMftSectors(uint64_t u64StreamSector, uint32_t u32Count, uint8_t* pOut);

    IVolumeIO* m_pVolumeIO = nullptr;
    uint32_t m_u32BytesPerSector = 512;
    uint64_t m_s64VolumeTotalSector = 0;
    uint32_t m_u32CacheCount = 0;
    uint32_t m_u32CacheFirst = 0;
    uint32_t m_u32SectorsPerCluster = 1;
    uint32_t m_u32SectorsPerRecord = 2;
    uint32_t m_u32SectorsPerIndex = 0;
    StreamVector m_MftRuns;
    uint64_t m_s64PartitionStart = 0;
    uint64_t m_s64PartitionSectors = 0;
    // Where each run of m_MftRuns starts in the $MFT's stream of sectors, and the stream's length after the last.
    std::vector<uint64_t> m_MftRunStarts{0};
    // Bytes of the $MFT's data when its record said so; all ones when unknown.
    uint64_t m_u64MftDataSize = ~0ULL;
    // The read-ahead window: m_u32CacheCount records from m_u32CacheFirst.
    KBuffer m_RecordCache;
};
