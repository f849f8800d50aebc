// Constants and small helpers that the FAT reader's source files share (kfatvolumereader.cpp, the volume listing
// and the rest; kfatfullscan.cpp, the full scan and the candidate listing; kfatfilesystem.cpp, the saved state).
// Not for other classes.
#pragma once

#include <cstdint>

#include "kernel/base/fatlayout.h"
#include "kernel/base/lereader.h"
#include "kernel/fs/tagfilenode.h"
#include "kernel/base/volumeinfo.h"

namespace fat::detail {

// A sector field that holds no sector (a single FAT copy, an unknown root directory).
constexpr uint64_t kNoSector = ~0ULL;
// Field mask of the root, "Lost Files" and the folders the reader makes up.
constexpr uint16_t kMaskFixed = kFieldName | kFieldAttributes | kFieldState;
// FAT32 cluster numbers from here on are marks, never clusters.
constexpr uint32_t kFat32FirstMark = 0x0FFFFFF7u;
// The FAT is read (and a saved one restored) in pieces of this many bytes at most.
constexpr uint64_t kFatReadBytes = 1u << 20;
// A directory's clusters are read in runs of this many bytes at most.
constexpr uint64_t kDirReadBytes = 256u << 10;

inline bool IsFatCode(uint32_t code)
{
    return code == kFsFat12 || code == kFsFat16 || code == kFsFat32;
}

// The first cluster of a short entry.
inline uint32_t EntryCluster(const LeReader& e)
{
    return (uint32_t{e.U16(dir_entry::kClusterHigh)} << 16) | e.U16(dir_entry::kClusterLow);
}

inline uint64_t CeilDiv(uint64_t a, uint64_t b)
{
    return a / b + (a % b != 0 ? 1 : 0);
}

}  // namespace fat::detail
