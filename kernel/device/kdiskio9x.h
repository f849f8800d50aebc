// A hard disk on the Windows 9x family, read through the disk-access driver Quarnel: BIOS disk calls for its
// geometry, the driver's identify request for its name, and the driver's read request for its sectors (always
// 512 bytes). Every object shares one driver handle: the first object alive loads the driver, the last one to go
// closes it.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/device/ideviceio.h"
#include "platform/win9xdrivers.h"

class KDiskIO9x : public IDeviceIO {
public:
    KDiskIO9x();
    ~KDiskIO9x() override;
    KDiskIO9x(const KDiskIO9x&) = delete;
    KDiskIO9x& operator=(const KDiskIO9x&) = delete;

    // Type 3 only (else 87); the BIOS drive is 0x80 + the index. The result is that of the geometry query.
    uint32_t Open(uint32_t u32Type, int32_t nIndex) override;
    uint32_t Close() override;
    bool IsOpen() override;
    int32_t GetIndex() override;
    // 1627 when the driver fails, reports a failure or the device is not open. The range is not checked against
    // the disk's size: the driver refuses what lies past the end.
    uint32_t ReadSectors(uint64_t u64FirstSector, void* pBuffer, uint32_t u32Count) override;
    uint32_t GetType(uint32_t& u32Type) override;
    uint32_t GetGeometry(tagDeviceGeometry& geometry) override;
    uint32_t GetName(std::string& strName) override;
    bool IsRemovable() override;

    // Objects alive, and whether the shared driver handle is valid (for tests).
    static uint32_t GetObjectCount();
    static bool IsDriverLoaded();

private:
    uint32_t QueryGeometry();
    // One INT 13h call through the driver (request 4, or 5 with a buffer); false when the request fails or the
    // BIOS sets the carry flag. The register block is updated with the BIOS's answer.
    bool BiosCall(uint32_t u32Request, uint32_t (&regs)[10]);

    uint32_t m_u32BiosDrive = 0x80;
    int32_t m_nIndex = -1;
    uint32_t m_u32Type = ~0u;
    std::string m_strName;
    uint8_t m_Identify[74] = {};
    // The stored geometry, as the BIOS's extended drive parameters give it.
    uint32_t m_u32Cylinders = 0;
    uint32_t m_u32Heads = 0;
    uint32_t m_u32SectorsPerTrack = 0;
    uint64_t m_u64TotalSectors = 0;
    uint32_t m_u32BytesPerSector = 0;
    bool m_bRemovable = false;

    static plat::VxdHandle s_hDriver;
    static uint32_t s_u32Objects;
};
