// Plausibility tests of FAT directory entries, used where directories are looked for without a file system to
// trust (the lost-partition search, the full scan).
#pragma once

#include <cstdint>

// One of " * / : < > ? \ |, which no name may hold.
inline bool IsForbiddenNameByte(uint8_t c)
{
    // Bit c of the first word for c below 64, bit c - 64 of the second for c from 64 to 127.
    constexpr uint64_t kBelow64 = (1ULL << '"') | (1ULL << '*') | (1ULL << '/') | (1ULL << ':') | (1ULL << '<') |
                                  (1ULL << '>') | (1ULL << '?');
    constexpr uint64_t kBelow128 = (1ULL << ('\\' - 64)) | (1ULL << ('|' - 64));
    return c < 64 ? ((kBelow64 >> c) & 1) != 0 : c < 128 && ((kBelow128 >> (c - 64)) & 1) != 0;
}

// The 11 name bytes of a short entry: false when any byte is below 26 or is one of " * / : < > ? \ | or 0xFF.
bool IsValid83Name(const uint8_t* name);

// The 32 bytes of a directory entry could be a real one. For a short entry: its first cluster lies below limit
// (when limit is not 0), a cluster below 2 goes with size 0, the name is valid, the reserved bit 0x40 is clear,
// and it is a volume label or carries at least one time or date. For a long-name entry: its cluster word is 0 and
// its sequence byte is 0xE5 (deleted) or 1 to 22 (ignoring the last-entry flag 0x40). Never 32 equal bytes.
bool IsFatDirEntryPlausible(const uint8_t* entry, uint32_t clusterLimit);
