// The key of one NTFS FILE record, or of one entry of an index block, that the full scan found: what the file is
// (its parent, size, times, name and attributes), which record it claims to be, and where on the volume it lies.
// Keys of records and keys of index entries that describe the same file compare equal, which is how the scan
// numbers records whose header does not say their number.
#pragma once

#include <cstdint>

struct tagNtfsFileRecord {
    static constexpr uint64_t kUnknownRecord = ~0ULL;
    static constexpr uint32_t kNoIndexCluster = ~0U;

    uint64_t u64NameHash = 0;        // the sum of the name's UTF-16 units c(j) times 5 to the power j (wrapping)
    uint64_t u64Modified = 0;        // FILETIME; the creation time for a folder
    uint64_t u64Created = 0;         // FILETIME
    uint64_t u64Size = 0;            // the $FILE_NAME's real size
    uint64_t u64ParentRecord = 0;    // 48-bit record number of the parent folder
    uint64_t u64OwnRecord = kUnknownRecord;
    uint64_t u64Sector = 0;          // volume sector of the record, or of the index block of the entry
    uint32_t u32IndexCluster = kNoIndexCluster;  // record of a folder: first cluster of its index blocks;
                                                 // index entry: the low 32 bits of its block's VCN
    uint32_t u32FirstDataCluster = 0;            // record of a file: first cluster of its unnamed $DATA
    uint32_t u32Attributes = 0;      // low 16 bits of the $FILE_NAME flags, plus 0x10 for a folder
    uint32_t u32ClusterFactor = 0;   // sectors per cluster that the record's own allocation suggests; 0 unknown

    bool IsFolder() const { return (u32Attributes & 0x10) != 0; }
    bool HasOwnRecord() const { return u64OwnRecord != kUnknownRecord; }
};

// The order of keys: parent record, size, creation time / 1,000, modification time / 1,000 (steps of 100
// microseconds), name hash, attributes; the first five compared as signed 64-bit numbers.
bool NtfsFileRecordEqual(const tagNtfsFileRecord& a, const tagNtfsFileRecord& b);
bool NtfsFileRecordGreater(const tagNtfsFileRecord& a, const tagNtfsFileRecord& b);
// Neither equal nor greater: the sort's order.
bool NtfsFileRecordLess(const tagNtfsFileRecord& a, const tagNtfsFileRecord& b);
// 1 greater, -1 less, 0 equal.
int NtfsFileRecordCompare(const tagNtfsFileRecord& a, const tagNtfsFileRecord& b);
