// The public record of one candidate file system, and the counters a scan pass fills.
#pragma once

#include <cstddef>
#include <cstdint>

class KStorageReader;
class KStorageWriter;

// One candidate file system. In files it is 165 bytes, packed, little-endian, at the offsets below; readers with a
// longer candidate record write their own fields after (or, FAT, over the last byte of) these.
struct tagFsInfo {
    static constexpr size_t kSize = 165;
    static constexpr size_t kLabelSize = 128;
    // Offsets in the 165 bytes.
    static constexpr size_t kOffRecordSize = 0;
    static constexpr size_t kOffFsCode = 2;
    static constexpr size_t kOffSectorsPerCluster = 6;
    static constexpr size_t kOffFirstSector = 8;
    static constexpr size_t kOffSectorCount = 16;
    static constexpr size_t kOffLabel = 24;
    static constexpr size_t kOffFilesMatched = 152;
    static constexpr size_t kOffFoldersMatched = 156;
    static constexpr size_t kOffScore = 160;
    static constexpr size_t kOffReaderByte = 164;

    uint16_t u16RecordSize = 0;        // the size of the reader's full candidate record: 165, 212 (FAT) or 222 (NTFS)
    int32_t nFsCode = 0;               // FsCode; 0 for the signature scan's result
    uint16_t u16SectorsPerCluster = 0;
    uint64_t u64FirstSector = 0;       // inside the volume
    uint64_t u64SectorCount = 0;
    char szLabel[kLabelSize] = {};     // zero-terminated
    uint32_t u32FilesMatched = 0;
    uint32_t u32FoldersMatched = 0;
    uint32_t u32Score = 0;             // higher is better
    uint8_t u8ReaderByte = 0;          // belongs to the reader's longer record

    void Encode(uint8_t* pOut) const;  // kSize bytes
    // Reads kSize bytes; the label always ends up terminated.
    static tagFsInfo Decode(const uint8_t* pIn);
    bool Write(KStorageWriter& writer) const;
    bool Read(KStorageReader& reader);
};

// Counters that the scan dialog zeroes before a pass and hands to every reader with every buffer; each reader adds
// only to its own.
struct tagScanCounters {
    uint32_t u32FatBootSectors = 0;
    uint32_t u32FatDirectoryStarts = 0;   // sectors that begin with "." and ".." entries
    uint32_t u32FatDirectorySectors = 0;  // other directory sectors
    uint32_t u32FatFileEntries = 0;
    uint32_t u32NtfsBootSectors = 0;
    uint32_t u32NtfsFileRecords = 0;
    uint32_t u32RawFilesFound = 0;
    uint32_t u32Unused = 0;
};
