// The FAT reader's own records of a full scan: one candidate FAT file system (its longer candidate record) and one
// directory sector found on the way. Both are kept whole in saved scan results.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/fs/tagfsinfo.h"

// One candidate FAT file system: 212 bytes, packed, little-endian. Its first 165 bytes are the public tagFsInfo,
// except that the FAT fields begin at offset 164: the public record's last byte is the lowest byte of the
// root-directory sector.
struct tagFatFsInfo {
    static constexpr size_t kSize = 212;
    static constexpr uint64_t kNone = ~0ULL;  // a sector field that an inferred candidate does not know
    static constexpr size_t kOffRootDirSector = 164;
    static constexpr size_t kOffRootDirSectors = 172;
    static constexpr size_t kOffFatSectors = 176;
    static constexpr size_t kOffFirstFatSector = 180;
    static constexpr size_t kOffSecondFatSector = 188;
    static constexpr size_t kOffDataStart = 196;
    static constexpr size_t kOffRootSubfolders = 204;
    static constexpr size_t kOffHighestClusterEnd = 208;

    // Record size (212), file-system code, sectors per cluster, first sector, sector count, label, files and
    // folders matched and score; its reader byte is not kept (it is the root-directory sector's lowest byte).
    tagFsInfo Common;
    uint64_t u64RootDirSector = 0;
    uint32_t u32RootDirSectors = 0;
    uint32_t u32FatSectors = 0;
    uint64_t u64FirstFatSector = 0;
    uint64_t u64SecondFatSector = 0;
    uint64_t u64DataStart = 0;            // sector of cluster 2
    uint32_t u32RootSubfolders = 0;       // "." directory starts whose ".." entry points at cluster 0
    uint32_t u32HighestClusterEnd = 0;

    tagFatFsInfo() { Common.u16RecordSize = kSize; }

    void Encode(uint8_t* pOut) const;  // kSize bytes
    static tagFatFsInfo Decode(const uint8_t* pIn);
    // The first 165 bytes as the public record.
    tagFsInfo Public() const;
};

// One directory sector found by the full scan: 9 bytes, packed. Saved records keep the sector's low 32 bits only;
// in memory a scan keeps the whole sector.
struct tagFatDirHit {
    static constexpr size_t kSize = 9;
    uint64_t u64Sector = 0;     // volume sector (after Decode, its low 32 bits)
    uint32_t u32Cluster = 0;    // for a "." start, the first cluster of its "." entry; else 0
    uint8_t u8IsDotStart = 0;   // 1 when the sector begins with a "." and a ".." entry

    void Encode(uint8_t* pOut) const;
    static tagFatDirHit Decode(const uint8_t* pIn);
};
