// A volume on one device: a basic partition, a partition found by the lost-partition search, or a whole device.
// Its sectors are the device's own, counted from the first extent's start on the device.
#pragma once

#include <cstdint>
#include <string>

#include "contract/rawcontract.h"
#include "kernel/device/ideviceio.h"
#include "kernel/base/volumeinfo.h"

class KBasicVolumeIO : public IVolumeIO {
public:
    KBasicVolumeIO() = default;
    ~KBasicVolumeIO() override;
    KBasicVolumeIO(const KBasicVolumeIO&) = delete;
    KBasicVolumeIO& operator=(const KBasicVolumeIO&) = delete;

    uint32_t ReadSectors(uint64_t u64FirstSector, void* pBuffer, uint32_t u32Count) override;
    uint32_t GetDeviceType(uint32_t& u32Type) override;
    uint32_t GetVolumeKind(uint32_t& u32Kind) override;
    uint32_t GetGeometry(tagDeviceGeometry& geometry) override;
    uint32_t GetDeviceName(std::string& strName) override;
    bool IsRemovable() override;
    uint32_t GetVolumeIndex() override;
    uint32_t GetDriveLetter(std::string& strLetter) override;
    bool Open(const tagVolumeInfo& info, uint32_t u32Index) override;
    // As its device: a read only adds the extent's start to the sector.
    bool AllowsConcurrentReads() override { return m_pDevice != nullptr && m_pDevice->AllowsConcurrentReads(); }

private:
    void ReleaseDevice();

    IDeviceIO* m_pDevice = nullptr;
    tagVolumeInfo m_VolumeInfo;
    uint32_t m_u32Index = 0;
};
