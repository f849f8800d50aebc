// A device on the Windows 9x family: a floppy drive or a hard disk, served by an inner device of the matching
// class that each Open makes anew.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/device/ideviceio.h"

class KDeviceIO9x : public IDeviceIO {
public:
    KDeviceIO9x() = default;
    ~KDeviceIO9x() override;
    KDeviceIO9x(const KDeviceIO9x&) = delete;
    KDeviceIO9x& operator=(const KDeviceIO9x&) = delete;

    // Closes first; type 0 makes a floppy drive, type 3 a hard disk, any other type gives 8 without an inner
    // device. Otherwise the inner device's result; it stays, even when its Open failed, until Close.
    uint32_t Open(uint32_t u32Type, int32_t nIndex) override;
    uint32_t Close() override;
    bool IsOpen() override;
    int32_t GetIndex() override;
    uint32_t ReadSectors(uint64_t u64FirstSector, void* pBuffer, uint32_t u32Count) override;
    uint32_t GetType(uint32_t& u32Type) override;
    uint32_t GetGeometry(tagDeviceGeometry& geometry) override;
    uint32_t GetName(std::string& strName) override;
    bool IsRemovable() override;

private:
    IDeviceIO* m_pInner = nullptr;
};
