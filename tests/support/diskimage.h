// Disk images put together sector by sector in a test: partition tables, extended boot records, file systems
// copied in from other images. Only the sectors written take room: the file is sparse, so a test can make a disk
// of many gigabytes.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "kernel/device/ideviceio.h"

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

    uint64_t Sectors() const { return m_u64Sectors; }
    uint32_t SectorSize() const { return m_u32SectorSize; }

private:
    std::string& Writable(uint64_t u64Sector);

    uint64_t m_u64Sectors;
    uint32_t m_u32SectorSize;
    std::map<uint64_t, std::string> m_Sectors;
};

// A device over a DiskImage in memory (which must outlive it), open from the start as the type and index given.
// Reads past the end give 1100, reads that touch a failing sector 1117; every read is counted.
class DiskImageDevice : public IDeviceIO {
public:
    explicit DiskImageDevice(const DiskImage& image, uint32_t u32Type = kDeviceTypeHardDisk, int32_t nIndex = 0)
        : m_Image(image), m_u32Type(u32Type), m_nIndex(nIndex) {}

    void FailSector(uint64_t u64Sector) { m_Failing.insert(u64Sector); }
    void FailGeometry(uint32_t u32Code) { m_u32GeometryCode = u32Code; }
    uint64_t ReadCalls() const { return m_u64Reads; }

    uint32_t Open(uint32_t, int32_t) override { return 0; }
    uint32_t Close() override { return 0; }
    bool IsOpen() override { return true; }
    int32_t GetIndex() override { return m_nIndex; }
    uint32_t ReadSectors(uint64_t u64FirstSector, void* pBuffer, uint32_t u32Count) override;
    uint32_t GetType(uint32_t& u32Type) override;
    uint32_t GetGeometry(tagDeviceGeometry& geometry) override;
    uint32_t GetName(std::string& strName) override;
    bool IsRemovable() override { return false; }

private:
    const DiskImage& m_Image;
    uint32_t m_u32Type;
    int32_t m_nIndex;
    std::set<uint64_t> m_Failing;
    uint32_t m_u32GeometryCode = 0;
    uint64_t m_u64Reads = 0;
};

}  // namespace testsupport
