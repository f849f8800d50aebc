// Reads one candidate compound file (the structured-storage container of older office documents) from its first
// sector: checks its header, reads its allocation tables and walks its directory, telling which of a set of entry
// names it holds and how large the file is likely to be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class KRawStreamReader;

class KCompoundFileReader {
public:
    static constexpr size_t kMaxNames = 32;

    // Reads everything at once through the stream, which stands at the candidate's first byte. pNames (nNames of
    // them, at most kMaxNames) are the entry names asked about, in ASCII; HasEntry tells which were found among the
    // plausible entries. Nothing is read past a failed read of the volume.
    KCompoundFileReader(KRawStreamReader& stream, const char* const* pNames, size_t nNames);
    KCompoundFileReader(const KCompoundFileReader&) = delete;
    KCompoundFileReader& operator=(const KCompoundFileReader&) = delete;

    bool IsHeaderValid() const { return m_bHeaderValid; }
    // A plausible directory entry named pNames[nIndex] (UTF-16, without regard to ASCII case) was found.
    bool HasEntry(size_t nIndex) const { return nIndex < kMaxNames && (m_u32Found >> nIndex & 1) != 0; }
    // The file's size: where the last sector that its FAT marks as used ends, when the header, tables and directory
    // account for that much (or account for more than the whole FAT describes); else their estimate (what the FAT
    // read describes when an entry looked wrong, or when the estimate passes a FAT read only in part); 0 when the
    // header is not valid.
    int64_t GetSizeEstimate() const { return m_s64Estimate; }

    uint32_t GetSectorSize() const { return m_u32SectorSize; }
    size_t GetFatEntryCount() const { return m_Fat.size(); }
    uint32_t GetKeptEntryCount() const { return m_u32KeptEntries; }
    bool AllEntriesPlausible() const { return m_bAllPlausible; }

private:
    // Header fields used after the header test.
    struct tagHeader {
        uint32_t u32FatSectors;
        uint32_t u32FirstDirectorySector;
        uint32_t u32FirstMiniFatSector;
        uint32_t u32MiniFatSectors;
        uint32_t u32FirstDifatSector;
        uint32_t u32DifatSectors;
    };

    bool ReadHeader();
    void ReadDIFAT();
    void ReadFAT();
    void CountMiniFAT();
    void ReadDirectory();
    void ReadEntries(bool& bAllBad);
    void Estimate();
    // The end of the last sector whose FAT entry is not free, among those a file of at most 2 GiB can hold; 0
    // when there is none.
    uint64_t UsedEnd() const;

    // Reads file sector n (m_u32SectorSize bytes) into m_Sector; false when it cannot be had or a read failed.
    bool ReadSector(uint32_t u32Sector);
    // A sector number that can hold part of a file of at most 2 GiB, and that the FAT read describes.
    bool IsChainSector(uint32_t u32Sector) const;
    // Marks a sector of a chain as seen; false when it had been seen already (a cycle).
    bool Visit(uint32_t u32Sector);
    bool NameIs(const uint8_t* pEntry, uint32_t u32NameBytes, const char* pszName) const;

    KRawStreamReader& m_Stream;
    const char* const* m_pNames;
    size_t m_nNames;

    bool m_bHeaderValid = false;
    bool m_bAllPlausible = true;
    bool m_bWholeFat = false;             // every FAT sector the header counts was read
    tagHeader m_Header{};
    uint32_t m_u32SectorSize = 512;
    std::vector<uint32_t> m_FatSectors;   // the header's 109 entries and those of the DIFAT sectors
    std::vector<uint32_t> m_Fat;          // the FAT entries read
    std::vector<uint8_t> m_Visited;       // one bit per FAT entry: sectors already met on a chain
    uint32_t m_u32DifatSectorsRead = 0;
    uint32_t m_u32MiniFatSectors = 0;
    uint32_t m_u32RootEntrySize = 0;
    uint32_t m_u32KeptEntries = 0;
    uint64_t m_u64StreamBytes = 0;        // the kept entries' stream sizes, each rounded up to whole sectors
    uint32_t m_u32Found = 0;              // bit i: pNames[i] was found
    int64_t m_s64Estimate = 0;
    uint8_t m_Sector[4096];
};
