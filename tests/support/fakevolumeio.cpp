/*
 * Answers volume reads from memory in layers: the base bytes come first, zeros stand in where
 * those end, and sectors from PutSectors are laid over both. Injected failures are decided before
 * data is copied, and each result of a read passes through one logging step, which the counters
 * are computed from. Turning the log off therefore stops the counters as well.
 */
#include "fakevolumeio.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "platform/win32error.h"

namespace testsupport {

// The total is taken from m_Bytes, as the parameter has been moved from by then; this depends on
// m_Bytes being declared before m_u64TotalSectors. A partial last sector is not counted: 1300
// bytes of 512-byte sectors give 2. A sector size of 0 gives an empty volume.
FakeVolumeIO::FakeVolumeIO(std::vector<uint8_t> bytes, uint32_t bytesPerSector)
    : m_Bytes(std::move(bytes)),
      m_u32BytesPerSector(bytesPerSector),
      m_u64TotalSectors(bytesPerSector != 0 ? m_Bytes.size() / bytesPerSector : 0)
{
}

// A null pointer counts as size 0 whatever size says, because Data and Size then fall back to the
// empty m_Bytes.
FakeVolumeIO::FakeVolumeIO(const uint8_t* borrowed, size_t size, uint32_t bytesPerSector)
    : m_pBorrowed(borrowed),
      m_nBorrowed(borrowed != nullptr ? size : 0),
      m_u32BytesPerSector(bytesPerSector),
      m_u64TotalSectors(bytesPerSector != 0 ? m_nBorrowed / bytesPerSector : 0)
{
}

// Copies the bytes into an overlay, so the base bytes stay as they are and a later put replaces an
// earlier one. With 512-byte sectors, 700 bytes at sector 10 fill sector 10 and the first 188
// bytes of sector 11. The total does not grow.
void FakeVolumeIO::PutSectors(uint64_t sector, const uint8_t* bytes, size_t size)
{
    for (size_t at = 0; at < size && m_u32BytesPerSector != 0; at += m_u32BytesPerSector) {
        std::vector<uint8_t>& held = m_PutSectors[sector + at / m_u32BytesPerSector];
        held.assign(m_u32BytesPerSector, 0);
        std::copy_n(bytes + at, std::min<size_t>(size - at, m_u32BytesPerSector), held.begin());
    }
}

std::unique_ptr<FakeVolumeIO> FakeVolumeIO::FromFile(const std::string& path, uint32_t bytesPerSector)
{
    // Opening at the end lets tellg report the file's size, after which the position is moved back
    // for reading.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return nullptr;
    std::streamoff size = in.tellg();
    if (size < 0)
        return nullptr;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size))
        return nullptr;
    return std::make_unique<FakeVolumeIO>(std::move(bytes), bytesPerSector);
}

uint64_t FakeVolumeIO::SectorsRead() const
{
    // Adds up the counts asked for, so failed reads weigh as much as successful ones.
    uint64_t total = 0;
    for (const Read& r : m_Reads)
        total += r.count;
    return total;
}

uint32_t FakeVolumeIO::ReadSectors(uint64_t u64FirstSector, void* pBuffer, uint32_t u32Count)
{
    auto log = [&](uint32_t code) {
        if (m_bLogReads)
            m_Reads.push_back({u64FirstSector, u32Count, code});
        return code;
    };
    // The order of these checks decides the code returned: an empty read succeeds even with a null
    // buffer or a start past the end.
    if (u32Count == 0)
        return log(win32::kSuccess);
    if (pBuffer == nullptr || m_u32BytesPerSector == 0)
        return log(win32::kInvalidParameter);
    // Subtracting rather than adding avoids overflow, and once this has passed, the sums of first
    // sector and count below cannot overflow either.
    if (u64FirstSector >= m_u64TotalSectors || u32Count > m_u64TotalSectors - u64FirstSector)
        return log(win32::kEndOfMedia);
    // One lookup is enough: the first failing sector at or after the start either lies in the
    // range or none does. For 8 sectors from 100, 107 fails the read and 108 does not. The
    // multiple looks at the start alone, and 0 is a multiple of each n.
    auto failing = m_FailingSectors.lower_bound(u64FirstSector);
    if ((failing != m_FailingSectors.end() && *failing < u64FirstSector + u32Count) ||
        (m_u64FailingMultiple != 0 && u64FirstSector % m_u64FailingMultiple == 0)) {
        if (m_bScribble)
            std::memset(pBuffer, 0xAA, uint64_t{u32Count} * m_u32BytesPerSector);
        return log(win32::kIoDevice);
    }
    auto* out = static_cast<uint8_t*>(pBuffer);
    const uint8_t* data = Data();
    const size_t size = Size();
    // Sectors the bytes do not hold (a total set larger than the bytes) read as zeros.
    const uint64_t start = u64FirstSector * m_u32BytesPerSector;
    const uint64_t length = uint64_t{u32Count} * m_u32BytesPerSector;
    // With 1000 bytes, a total of 4 and a read of 2 sectors from sector 1, start is 512 and have
    // is 488; the other 536 bytes become zeros.
    const uint64_t have = start < size ? std::min<uint64_t>(size - start, length) : 0;
    if (have != 0)
        std::memcpy(out, data + start, have);
    std::memset(out + have, 0, length - have);
    // This comes last so that put sectors win over both the base bytes and the zeros.
    for (auto it = m_PutSectors.lower_bound(u64FirstSector);
         it != m_PutSectors.end() && it->first - u64FirstSector < u32Count; ++it)
        std::memcpy(out + (it->first - u64FirstSector) * m_u32BytesPerSector, it->second.data(), m_u32BytesPerSector);
    return log(win32::kSuccess);
}

uint32_t FakeVolumeIO::GetDeviceType(uint32_t& u32Type)
{
    u32Type = m_u32DeviceType;
    return win32::kSuccess;
}

uint32_t FakeVolumeIO::GetVolumeKind(uint32_t& u32Kind)
{
    u32Kind = 1;
    return win32::kSuccess;
}

uint32_t FakeVolumeIO::GetGeometry(tagDeviceGeometry& geometry)
{
    if (m_u32GeometryCode != 0)
        return m_u32GeometryCode;
    geometry = tagDeviceGeometry{};
    geometry.u32BytesPerSector = m_u32BytesPerSector;
    geometry.u32SectorsPerTrack = 63;
    geometry.u32TracksPerCylinder = 255;
    geometry.u32Cylinders = static_cast<uint32_t>(m_u64TotalSectors / (63 * 255));
    geometry.u64TotalSectors = m_u64TotalSectors;
    // Multiplying before dividing keeps sectors smaller than 512 bytes right: 100 sectors of 256
    // bytes give 50.
    geometry.u64TotalSectors512 = m_u64TotalSectors * m_u32BytesPerSector / 512;
    return win32::kSuccess;
}

uint32_t FakeVolumeIO::GetDeviceName(std::string& strName)
{
    strName = "Fake Volume";
    return win32::kSuccess;
}

uint32_t FakeVolumeIO::GetDriveLetter(std::string& strLetter)
{
    strLetter = m_strDriveLetter;
    return win32::kSuccess;
}

bool FakeVolumeIO::Open(const tagVolumeInfo&, uint32_t u32Index)
{
    m_u32Index = u32Index;
    return true;
}

std::vector<uint8_t> PatternBytes(size_t count)
{
    std::vector<uint8_t> bytes(count);
    // The start value must not be zero, since these shifts and XORs would then yield zeros
    // forever. Being fixed, it gives the same bytes on each call, and a shorter result is a prefix
    // of a longer one.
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
