/*
 * Reads a floppy through INT 13h calls passed to the VWIN32 driver, one 512-byte sector at a time.
 * Opening selects drive 0 or 1 and caches the geometry the BIOS reports. Reads use that cache for
 * the range check and for turning a linear sector number into cylinder, head and sector, so a
 * successful open must come first. Closing drops only the drive selection; the driver handle stays
 * until destruction, so the object can be opened again.
 */
#include "kernel/device/kfloppyio9x.h"

#include <cstring>

#include "platform/stringtable.h"
#include "platform/win32error.h"

namespace {

constexpr uint32_t kStringFloppyDisk = 2075;
constexpr uint32_t kSectorBytes = 512;
// The register block of a VWIN32 BIOS call.
enum Vwin32Register { kEbx, kEdx, kEcx, kEax, kEdi, kEsi, kFlags };

}  // namespace

KFloppyIO9x::KFloppyIO9x()
{
    m_hVwin32 = plat::CreateVxdFile(plat::kVwin32Path, 0, 0, 0, plat::kFileFlagDeleteOnClose);
}

KFloppyIO9x::~KFloppyIO9x()
{
    if (m_hVwin32 != plat::kInvalidVxdHandle)
        plat::CloseVxdHandle(m_hVwin32);
}

uint32_t KFloppyIO9x::Open(uint32_t u32Type, int32_t nIndex)
{
    if (u32Type != kDeviceTypeFloppy || (nIndex != 0 && nIndex != 1))
        return win32::kInvalidParameter;
    if (m_hVwin32 == plat::kInvalidVxdHandle)
        return win32::kFunctionFailed;
    // The index must be stored before the query, because GetGeometry takes the drive number from
    // m_nIndex.
    m_nIndex = nIndex;
    return GetGeometry(m_Geometry);
}

uint32_t KFloppyIO9x::Close()
{
    m_nIndex = -1;
    return win32::kSuccess;
}

bool KFloppyIO9x::IsOpen()
{
    return m_nIndex != -1;
}

int32_t KFloppyIO9x::GetIndex()
{
    return m_nIndex;
}

bool KFloppyIO9x::BiosCall(uint32_t (&regs)[7])
{
    uint32_t returned = 0;
    // The same array carries registers in and out, so a call overwrites its inputs and each
    // request needs a freshly filled array.
    return plat::VxdIoControl(m_hVwin32, plat::kVwin32DiocInt13, regs, sizeof regs, regs, sizeof regs, returned) &&
           (regs[kFlags] & plat::kCarryFlag) == 0;
}

uint32_t KFloppyIO9x::GetGeometry(tagDeviceGeometry& geometry)
{
    if ((m_nIndex != 0 && m_nIndex != 1) || m_hVwin32 == plat::kInvalidVxdHandle)
        return win32::kFunctionFailed;
    uint32_t regs[7] = {};
    regs[kEax] = 0x0800;   // get drive parameters
    regs[kEdx] = static_cast<uint32_t>(m_nIndex);
    if (!BiosCall(regs))
        return win32::kFunctionFailed;
    // CH holds the low eight bits of the highest cylinder number and the top two bits of CL are
    // its bits 8 and 9. CL 0x12, CH 0x4F and DH 1 give 18 sectors, 2 heads and 80 cylinders, 2880
    // sectors in all.
    uint32_t cl = regs[kEcx] & 0xFF;
    uint32_t ch = (regs[kEcx] >> 8) & 0xFF;
    uint32_t dh = (regs[kEdx] >> 8) & 0xFF;
    uint32_t sectorsPerTrack = cl & 0x3F;
    uint32_t heads = dh + 1;
    // A drive without sectors per track could not be addressed at all (and would divide by zero when read).
    if (sectorsPerTrack == 0 || heads == 0)
        return win32::kFunctionFailed;
    geometry.u32BytesPerSector = kSectorBytes;
    geometry.u32SectorsPerTrack = sectorsPerTrack;
    geometry.u32TracksPerCylinder = heads;
    geometry.u32Cylinders = (((cl & 0xC0) << 2) | ch) + 1;
    geometry.u64TotalSectors = static_cast<uint64_t>(geometry.u32Cylinders) * heads * sectorsPerTrack;
    geometry.u64TotalSectors512 = geometry.u64TotalSectors;
    return win32::kSuccess;
}

uint32_t KFloppyIO9x::ReadSectors(uint64_t u64FirstSector, void* pBuffer, uint32_t u32Count)
{
    uint64_t heads = m_Geometry.u32TracksPerCylinder;
    uint64_t perTrack = m_Geometry.u32SectorsPerTrack;
    if ((m_nIndex != 0 && m_nIndex != 1) || m_hVwin32 == plat::kInvalidVxdHandle || heads == 0 || perTrack == 0)
        return win32::kFunctionFailed;
    uint64_t total = m_Geometry.u64TotalSectors;
    // Testing the count first keeps the subtraction from wrapping. With 2880 sectors and a count
    // of 4, the last accepted start is 2876.
    if (u32Count > total || u64FirstSector > total - u32Count)
        return win32::kEndOfMedia;
    auto* pOut = static_cast<uint8_t*>(pBuffer);
    plat::LinearBuffer linear(pBuffer, static_cast<size_t>(u32Count) * kSectorBytes);
    for (uint32_t i = 0; i < u32Count; ++i) {
        uint64_t s = u64FirstSector + i;
        // With 2 heads and 18 sectors per track, sector 1000 becomes cylinder 27, head 1, sector
        // 11; BIOS sector numbers start at 1.
        auto cylinder = static_cast<uint32_t>(s / heads / perTrack);
        auto head = static_cast<uint32_t>((s % (heads * perTrack)) / perTrack);
        auto sector = static_cast<uint32_t>(s % perTrack + 1);
        uint32_t regs[7] = {};
        regs[kEax] = 0x0201;   // read one sector
        regs[kEbx] = linear.Address() + kSectorBytes * i;
        regs[kEcx] = (cylinder & 0xFF) << 8 | ((cylinder & 0x300) >> 2) | sector;
        regs[kEdx] = head << 8 | static_cast<uint32_t>(m_nIndex);
        if (linear.Address() == 0 || !BiosCall(regs))
            std::memset(pOut + static_cast<size_t>(kSectorBytes) * i, 0, kSectorBytes);
    }
    return win32::kSuccess;
}

uint32_t KFloppyIO9x::GetType(uint32_t& u32Type)
{
    u32Type = kDeviceTypeFloppy;
    return win32::kSuccess;
}

uint32_t KFloppyIO9x::GetName(std::string& strName)
{
    strName = plat::LoadString(kStringFloppyDisk);
    return win32::kSuccess;
}

bool KFloppyIO9x::IsRemovable()
{
    return true;
}
