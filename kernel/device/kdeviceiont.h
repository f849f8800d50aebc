// A physical device of the NT family: a floppy drive or a hard disk of the platform's device table, opened
// read-only by type and index and read by whole sectors of its own size.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/device/ideviceio.h"
#include "platform/rawdevice.h"

// The total sector count of a device: the cylinder product C x H x N, replaced by the capacity S (in the device's
// sectors, 0 when unknown) when S lies between the product and one cylinder more, and then by the length L
// (lengthBytes / bytesPerSector, 0 when unknown) when L lies between the total as it stands and one cylinder more.
// So L, when it fits, wins over S, and S over the cylinder product. Products saturate instead of wrapping.
uint64_t ChooseTotalSectors(uint64_t u64Cylinders, uint32_t u32Heads, uint32_t u32SectorsPerTrack,
                            uint32_t u32BytesPerSector, uint64_t u64Capacity, uint64_t u64LengthBytes);

// The geometry of an open device from its platform facts: heads and sectors per track from the system or a
// standard floppy size, else 255 and 63; cylinders from the size. A floppy with a known geometry takes the
// cylinder product as it stands; every other device takes ChooseTotalSectors.
tagDeviceGeometry ComputeDeviceGeometry(const plat::DeviceFacts& facts, uint32_t u32Type);

// "vendor product bus": vendor and product trimmed, each part only when present.
std::string ComposeDeviceName(const std::string& vendor, const std::string& product, uint32_t u32Bus);

class KDeviceIONT : public IDeviceIO {
public:
    KDeviceIONT();
    ~KDeviceIONT() override;
    KDeviceIONT(const KDeviceIONT&) = delete;
    KDeviceIONT& operator=(const KDeviceIONT&) = delete;

    uint32_t Open(uint32_t u32Type, int32_t nIndex) override;
    uint32_t Close() override;
    bool IsOpen() override;
    int32_t GetIndex() override;
    uint32_t ReadSectors(uint64_t u64FirstSector, void* pBuffer, uint32_t u32Count) override;
    uint32_t GetType(uint32_t& u32Type) override;
    uint32_t GetGeometry(tagDeviceGeometry& geometry) override;
    uint32_t GetName(std::string& strName) override;
    bool IsRemovable() override;
    // A read is one positioned read of the open handle against a geometry fixed at opening: nothing is shared.
    bool AllowsConcurrentReads() override { return true; }

    // Removes blanks and tabs at both ends.
    static void TrimBlanks(std::string& str);

private:
    uint32_t QueryGeometry();

    plat::RawDevice m_hDevice;   // the read-only handle
    uint32_t m_u32Type = ~0u;
    int32_t m_nIndex = -1;
    tagDeviceGeometry m_Geometry;
};
