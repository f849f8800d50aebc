// One physical device (floppy drive, hard disk, CD-ROM drive or drive letter), read by whole sectors.
#pragma once

#include <cstdint>
#include <string>

enum DeviceType : uint32_t {
    kDeviceTypeFloppy = 0,
    kDeviceTypeHardDisk = 3,
    kDeviceTypeCdRom = 4,
    kDeviceTypeDriveLetter = 5,
};

struct tagDeviceGeometry {
    uint32_t u32Cylinders = 0;          // low 32 bits of the cylinder count
    uint32_t u32TracksPerCylinder = 0;
    uint32_t u32SectorsPerTrack = 0;
    uint32_t u32BytesPerSector = 0;
    uint64_t u64TotalSectors = 0;       // in the device's own sector size
    uint64_t u64TotalSectors512 = 0;    // the same counted in 512-byte sectors; all ones while unknown
};

constexpr uint64_t kGeometryUnknown = ~0ULL;

// Codes are Win32 error codes (0 success).
class IDeviceIO {
public:
    virtual ~IDeviceIO() = default;
    virtual uint32_t Open(uint32_t u32Type, int32_t nIndex) = 0;
    virtual uint32_t Close() = 0;
    virtual bool IsOpen() = 0;
    virtual int32_t GetIndex() = 0;
    virtual uint32_t ReadSectors(uint64_t u64FirstSector, void* pBuffer, uint32_t u32Count) = 0;
    virtual uint32_t GetType(uint32_t& u32Type) = 0;
    virtual uint32_t GetGeometry(tagDeviceGeometry& geometry) = 0;
    virtual uint32_t GetName(std::string& strName) = 0;
    virtual bool IsRemovable() = 0;
    // Whether ReadSectors may be called from several threads at once while the device stays open. False unless
    // the device says otherwise.
    virtual bool AllowsConcurrentReads() { return false; }
};
