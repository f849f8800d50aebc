// A floppy drive (A: or B:) on the Windows 9x family, read one sector per BIOS call through the system's VWIN32
// device. Each object holds its own VWIN32 handle for its lifetime.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/device/ideviceio.h"
#include "platform/win9xdrivers.h"

class KFloppyIO9x : public IDeviceIO {
public:
    KFloppyIO9x();
    ~KFloppyIO9x() override;
    KFloppyIO9x(const KFloppyIO9x&) = delete;
    KFloppyIO9x& operator=(const KFloppyIO9x&) = delete;

    // Type 0 and index 0 or 1 only (else 87); 1627 without a VWIN32 handle; else the geometry query's result.
    uint32_t Open(uint32_t u32Type, int32_t nIndex) override;
    uint32_t Close() override;
    bool IsOpen() override;
    int32_t GetIndex() override;
    // A sector the BIOS cannot read comes back as zeros and the read goes on: a damaged floppy is still read as
    // far as it can be. A range past the end of the disk gives 1100; 1627 when the drive is not usable.
    uint32_t ReadSectors(uint64_t u64FirstSector, void* pBuffer, uint32_t u32Count) override;
    uint32_t GetType(uint32_t& u32Type) override;
    // The BIOS's drive parameters; 1627 when it fails or reports no heads or no sectors per track.
    uint32_t GetGeometry(tagDeviceGeometry& geometry) override;
    uint32_t GetName(std::string& strName) override;
    bool IsRemovable() override;

private:
    // One INT 13h call through VWIN32; false when the request fails or the BIOS sets the carry flag.
    bool BiosCall(uint32_t (&regs)[7]);

    int32_t m_nIndex = -1;
    plat::VxdHandle m_hVwin32 = plat::kInvalidVxdHandle;
    tagDeviceGeometry m_Geometry;
};
