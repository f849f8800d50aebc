// Disk images put together sector by sector in a test: partition tables, extended boot records, file systems
// copied in from other images. Only the sectors written take room: the file is sparse, so a test can make a disk
// of many gigabytes.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace testsupport {

class DiskImage {
public:
    explicit DiskImage(uint64_t u64Sectors, uint32_t u32SectorSize = 512)
        : m_u64Sectors(u64Sectors), m_u32SectorSize(u32SectorSize) {}

    // One 16-byte partition entry (slot 0 to 3) of the table in the sector given, with the 0x55AA signature.
    void SetEntry(uint64_t u64TableSector, int nSlot, uint8_t u8Boot, uint8_t u8Type, uint32_t u32First,
                  uint32_t u32Count);
    // Bytes at a byte offset of a sector (they may run on into the sectors that follow).
    void Put(uint64_t u64Sector, size_t nOffset, const std::string& bytes);
    // A little-endian number of n bytes at a byte offset of a sector.
    void PutLe(uint64_t u64Sector, size_t nOffset, uint64_t u64Value, int nBytes);
    // The whole content of a file from a sector on.
    void PutFile(uint64_t u64Sector, const std::string& path);
    // The content of a sector as it stands (zeros where nothing was written).
    std::string Sector(uint64_t u64Sector) const;

    // Writes the image; false when the file cannot be written.
    bool Write(const std::string& path) const;

private:
    std::string& Writable(uint64_t u64Sector);

    uint64_t m_u64Sectors;
    uint32_t m_u32SectorSize;
    std::map<uint64_t, std::string> m_Sectors;
};

}  // namespace testsupport
