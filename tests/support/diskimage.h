// Disk images put together sector by sector in a test: partition tables, extended boot records, file systems
// copied in from other images. Only the sectors written take room: the file is sparse, so a test can make a disk
// of many gigabytes.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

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

// Type GUIDs of GUID partition tables.
constexpr const char* kGptEfiSystem = "C12A7328-F81F-11D2-BA4B-00A0C93EC93B";
constexpr const char* kGptReserved = "E3C9E316-0B5C-4DB8-817D-F92DF00215AE";
constexpr const char* kGptBasicData = "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7";
constexpr const char* kGptRecovery = "DE94BBA4-06D1-4D40-A16A-BFD50179D6AC";
constexpr const char* kGptLdmMetadata = "5808C8AA-7E8F-42E0-85D2-E1E90434CFB3";
constexpr const char* kGptLdmData = "AF9B60A0-1431-4F62-BC68-3311714A69AD";

struct GptPartition {
    const char* type;
    uint64_t start;       // in the disk's sectors
    uint64_t sectors;
    const char* format;   // "fat16", "fat32", "ntfs", or "" to leave it as it is
    const char* label;
};

// Makes a disk image of a GUID partition table, each file system made by mkfs.fat or mkntfs and copied into its
// partition. sfdisk writes the table of a disk of 512-byte sectors, fdisk that of 4096-byte sectors (which sfdisk
// cannot). False when a tool failed; output then holds what the tools said.
bool MakeGptDisk(const std::string& path, uint32_t sectorSize, uint64_t diskSectors,
                 const std::vector<GptPartition>& parts, std::string& output);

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
