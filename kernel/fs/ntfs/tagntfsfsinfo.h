// One candidate NTFS partition: the public tagFsInfo followed by what the NTFS reader needs to list it (where its
// $MFT and $MFTMirr start, its record and index-block sizes, and the $MFT's runs).
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/fs/streamvector.h"
#include "kernel/fs/tagfsinfo.h"

class KStorageReader;
class KStorageWriter;

struct tagNtfsFsInfo : tagFsInfo {
    // The record is 222 bytes; a saved state holds its first 194 (up to the runs), then the runs.
    static constexpr size_t kRecordSize = 222;
    static constexpr size_t kSavedFixedSize = 194;
    static constexpr size_t kOffFromMftRecord = 165;
    static constexpr size_t kOffMftSector = 166;
    static constexpr size_t kOffMftMirrSector = 174;
    static constexpr size_t kOffHighestCluster = 182;
    static constexpr size_t kOffSectorsPerRecord = 190;
    static constexpr size_t kOffSectorsPerIndex = 192;
    static constexpr uint64_t kUnknownSector = ~0ULL;

    // u8ReaderByte of the base: 1 when the candidate came from a boot sector.
    uint8_t u8FromMftRecord = 0;       // 1 when it was inferred from a stray $MFT or $MFTMirr record
    uint64_t u64MftSector = kUnknownSector;
    uint64_t u64MftMirrSector = kUnknownSector;
    uint64_t u64HighestCluster = 0;    // the largest end cluster of the files credited to it
    uint16_t u16SectorsPerRecord = 0;
    uint16_t u16SectorsPerIndex = 0;
    StreamVector Runs;                 // the $MFT's runs in volume sectors

    // Every field 0 except the file-system code (-1) and both MFT sectors (unknown); no runs.
    tagNtfsFsInfo() { nFsCode = -1; }

    // The first 194 bytes, then u32 k and the k runs.
    bool Write(KStorageWriter& writer) const;
    // Reads what Write wrote; false at the first short read (the runs read so far stay).
    bool Read(KStorageReader& reader);
};

// A run list in a saved state: u32 count, then 16 bytes a run (u64 first sector, all ones for a sparse run; u32
// sector count; u32 reserved, written as 0).
bool WriteStreamRuns(KStorageWriter& writer, const StreamVector& runs);
// Appends the runs one by one as they arrive, so a count larger than the stream allocates nothing ahead; false at
// the first short read.
bool ReadStreamRuns(KStorageReader& reader, StreamVector& runs);
