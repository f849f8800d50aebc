/*
 * Serves sector reads from a byte vector and lets a test provoke errors through public fields.
 * Each read is logged first, then checked against the volume's end and the failing sectors, and
 * only then copied, so refused reads show up in the log too. PatternBytes supplies repeatable
 * content.
 */
#include "memvolume.h"

#include <cstring>

#include "kernel/ideviceio.h"
#include "platform/win32error.h"

namespace testsupport {

MemoryVolumeIO::MemoryVolumeIO(std::vector<uint8_t> bytes, uint32_t bytesPerSector)
    : m_Bytes(std::move(bytes)), m_u32BytesPerSector(bytesPerSector)
{
}

uint32_t MemoryVolumeIO::ReadSectors(uint64_t u64FirstSector, void* pBuffer, uint32_t u32Count)
{
    reads.emplace_back(u64FirstSector, u32Count);
    // Comparing with the sectors left avoids a sum that could wrap for a huge first sector; the
    // first test keeps the subtraction from going below zero.
    if (u64FirstSector > SectorCount() || u32Count > SectorCount() - u64FirstSector)
        return win32::kEndOfMedia;
    // The lowest failing sector at or after the start decides alone. With sector 10 failing, a
    // read of 2 from sector 8 succeeds and a read of 3 fails.
    auto it = failingSectors.lower_bound(u64FirstSector);
    if (it != failingSectors.end() && *it < u64FirstSector + u32Count)
        return win32::kIoDevice;
    std::memcpy(pBuffer, m_Bytes.data() + u64FirstSector * m_u32BytesPerSector,
                static_cast<size_t>(u32Count) * m_u32BytesPerSector);
    return 0;
}

uint32_t MemoryVolumeIO::GetDeviceType(uint32_t& u32Type)
{
    u32Type = deviceType;
    return 0;
}

uint32_t MemoryVolumeIO::GetVolumeKind(uint32_t& u32Kind)
{
    u32Kind = 1;
    return 0;
}

uint32_t MemoryVolumeIO::GetGeometry(tagDeviceGeometry& geometry)
{
    if (geometryError != 0)
        return geometryError;
    geometry = tagDeviceGeometry{};
    geometry.u32BytesPerSector = m_u32BytesPerSector;
    geometry.u64TotalSectors = SectorCount();
    geometry.u64TotalSectors512 = m_Bytes.size() / 512;
    return 0;
}

uint32_t MemoryVolumeIO::GetDeviceName(std::string& strName)
{
    strName = "memory";
    return 0;
}

uint32_t MemoryVolumeIO::GetDriveLetter(std::string& strLetter)
{
    strLetter.clear();
    return 0;
}

std::vector<uint8_t> PatternBytes(size_t count)
{
    std::vector<uint8_t> bytes(count);
    // The fixed non-zero start makes each run give the same bytes; from zero, the shifts and XORs
    // would yield zeros forever.
    uint32_t x = 2463534242u;
    for (size_t i = 0; i < count; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = static_cast<uint8_t>(x);
    }
    return bytes;
}

}  // namespace testsupport
