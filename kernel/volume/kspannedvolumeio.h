// A dynamic volume over member devices, read in 512-byte sectors: the spanned layout itself (extents one after
// the other in the volume), and the base of the simple, striped, mirrored and RAID-5 layouts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "contract/rawcontract.h"
#include "kernel/device/ideviceio.h"
#include "kernel/base/volumeinfo.h"

// The sector size of every dynamic volume.
constexpr uint32_t kDynamicSectorBytes = 512;

// Moves a read on past a piece of n sectors: the buffer, the first sector and the count still to read.
inline void AdvancePiece(uint8_t*& pOut, uint64_t& u64FirstSector, uint32_t& u32Count, uint32_t n)
{
    pOut += static_cast<size_t>(n) * kDynamicSectorBytes;
    u64FirstSector += n;
    u32Count -= n;
}

class KSpannedVolumeIO : public IVolumeIO {
public:
    KSpannedVolumeIO() = default;
    ~KSpannedVolumeIO() override;
    KSpannedVolumeIO(const KSpannedVolumeIO&) = delete;
    KSpannedVolumeIO& operator=(const KSpannedVolumeIO&) = delete;

    uint32_t ReadSectors(uint64_t u64FirstSector, void* pBuffer, uint32_t u32Count) override;
    uint32_t GetDeviceType(uint32_t& u32Type) override;
    uint32_t GetVolumeKind(uint32_t& u32Kind) override;
    uint32_t GetGeometry(tagDeviceGeometry& geometry) override;
    uint32_t GetDeviceName(std::string& strName) override;
    bool IsRemovable() override;
    uint32_t GetVolumeIndex() override;
    uint32_t GetDriveLetter(std::string& strLetter) override;
    // Opens one device per extent. True even when members failed to open: reads that reach them fail.
    bool Open(const tagVolumeInfo& info, uint32_t u32Index) override;

protected:
    // True when every extent has its device object (opened or not).
    bool HasAllMembers() const;
    // True when sectors [u64MemberSector, u64MemberSector + u64Count) lie inside the member's extent.
    bool InExtent(size_t nMember, uint64_t u64MemberSector, uint64_t u64Count) const;
    // Reads sectors of one member, counted from its extent's start on the device. 1627 for a member without a
    // device, a piece outside its extent, or a member whose sectors are not 512 bytes (they would not fit the
    // caller's buffer); otherwise the device's own code.
    uint32_t ReadMember(size_t nMember, uint64_t u64MemberSector, uint8_t* pBuffer, uint32_t u32Count);
    // Closes and destroys every member device.
    void ReleaseDevices();

    std::vector<IDeviceIO*> m_Devices;   // one per extent, in extent order
    tagVolumeInfo m_VolumeInfo;
    uint32_t m_u32Index = 0;
};
