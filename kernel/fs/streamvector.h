// Run lists: where a file's data lies on a volume, run after run of sectors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One run. In saved states it is 16 bytes: u64 first sector, u32 sector count, u32 reserved (0).
struct tagStreamBlock {
    static constexpr uint64_t kSparse = ~0ULL;  // a first sector of all ones: the run reads as zeros

    uint64_t u64FirstSector = 0;  // relative to the volume's start
    uint32_t u32SectorCount = 0;
    uint32_t u32Reserved = 0;

    bool IsSparse() const { return u64FirstSector == kSparse; }
};

class StreamVector : public std::vector<tagStreamBlock> {
public:
    StreamVector() = default;
    StreamVector(const StreamVector&) = default;
    StreamVector& operator=(const StreamVector&) = default;
    virtual ~StreamVector() = default;

    // The same number of runs, each with the same first sector and count.
    bool IsEqual(const StreamVector& other) const;
    // Appends a run of count sectors from first, merged into the last run when it continues it.
    void AddRun(uint64_t u64FirstSector, uint64_t u64SectorCount);
    // Sectors of all runs together.
    uint64_t GetTotalSectors() const;
};
