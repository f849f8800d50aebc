/*
 * Builds, compares and totals lists of sector runs. AddRun spreads a 64-bit count over blocks with
 * 32-bit counts, filling the last block first where the run continues it.
 */
#include "kernel/fs/streamvector.h"

bool StreamVector::IsEqual(const StreamVector& other) const
{
    if (size() != other.size())
        return false;
    for (size_t i = 0; i < size(); ++i) {
        // The split matters: {10, 5} differs from {10, 2}, {12, 3}. The reserved field is ignored.
        if ((*this)[i].u64FirstSector != other[i].u64FirstSector ||
            (*this)[i].u32SectorCount != other[i].u32SectorCount)
            return false;
    }
    return true;
}

void StreamVector::AddRun(uint64_t u64FirstSector, uint64_t u64SectorCount)
{
    while (u64SectorCount > 0) {
        if (!empty()) {
            tagStreamBlock& last = back();
            // Sparse runs join only sparse ones. Without the test, a sparse block of 5 sectors
            // would wrap to an end of 4 and seem to continue at sector 4.
            bool continues = last.IsSparse() ? u64FirstSector == tagStreamBlock::kSparse
                                             : u64FirstSector != tagStreamBlock::kSparse &&
                                                   last.u64FirstSector + last.u32SectorCount == u64FirstSector;
            if (continues && last.u32SectorCount < UINT32_MAX) {
                uint64_t room = UINT32_MAX - last.u32SectorCount;
                uint64_t take = u64SectorCount < room ? u64SectorCount : room;
                last.u32SectorCount += static_cast<uint32_t>(take);
                u64SectorCount -= take;
                if (u64FirstSector != tagStreamBlock::kSparse)
                    u64FirstSector += take;
                continue;
            }
        }
        // 5,000,000,000 sectors from 0 on an empty list become {0, 4294967295} and {4294967295,
        // 705032705}.
        uint32_t take = u64SectorCount < UINT32_MAX ? static_cast<uint32_t>(u64SectorCount) : UINT32_MAX;
        push_back({u64FirstSector, take, 0});
        u64SectorCount -= take;
        if (u64FirstSector != tagStreamBlock::kSparse)
            u64FirstSector += take;
    }
}

uint64_t StreamVector::GetTotalSectors() const
{
    uint64_t total = 0;
    for (const tagStreamBlock& b : *this)
        total += b.u32SectorCount;
    return total;
}
