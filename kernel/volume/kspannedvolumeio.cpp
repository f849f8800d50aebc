/*
 * Presents several member devices as one volume and supplies the device handling that the other
 * dynamic layouts build on. Open creates one device per extent, so an index into m_Devices is also
 * the index of its extent in m_VolumeInfo. ReadSectors finds the extent that holds the next sector
 * and passes the piece to ReadMember, which checks it and turns it into a device sector. The
 * object owns its devices until ReleaseDevices, which runs on destruction and before each new
 * Open.
 */
#include "kernel/volume/kspannedvolumeio.h"

#include "kernel/device/kdevicemanager.h"
#include "platform/win32error.h"

KSpannedVolumeIO::~KSpannedVolumeIO()
{
    ReleaseDevices();
}

void KSpannedVolumeIO::ReleaseDevices()
{
    KDeviceManager manager;
    for (IDeviceIO* pDevice : m_Devices) {
        if (pDevice == nullptr)
            continue;
        pDevice->Close();
        manager.DestroyDevice(pDevice);
    }
    m_Devices.clear();
}

bool KSpannedVolumeIO::HasAllMembers() const
{
    // Layouts that compute a member from the device count rely on this: a short list would send
    // sectors to the wrong member.
    return !m_Devices.empty() && m_Devices.size() == m_VolumeInfo.Extents.size();
}

bool KSpannedVolumeIO::InExtent(size_t nMember, uint64_t u64MemberSector, uint64_t u64Count) const
{
    if (nMember >= m_VolumeInfo.Extents.size())
        return false;
    uint64_t length = m_VolumeInfo.Extents[nMember].u64Length;
    // Subtracting after the first test avoids a sum that could wrap. In an extent of 100 sectors,
    // 10 from sector 90 fit (10 <= 10) and 11 do not.
    return u64MemberSector <= length && u64Count <= length - u64MemberSector;
}

uint32_t KSpannedVolumeIO::ReadMember(size_t nMember, uint64_t u64MemberSector, uint8_t* pBuffer,
                                      uint32_t u32Count)
{
    if (nMember >= m_Devices.size() || m_Devices[nMember] == nullptr || !InExtent(nMember, u64MemberSector, u32Count))
        return win32::kFunctionFailed;
    uint64_t deviceSector = 0;
    if (__builtin_add_overflow(m_VolumeInfo.Extents[nMember].u64DeviceStart, u64MemberSector, &deviceSector))
        return win32::kFunctionFailed;
    IDeviceIO* pDevice = m_Devices[nMember];
    // The caller's buffer holds 512-byte sectors; a member of another sector size would read more than that.
    tagDeviceGeometry geometry;
    // A device that cannot give its geometry is still read, so the caller gets that device's own
    // code.
    if (pDevice->GetGeometry(geometry) == win32::kSuccess && geometry.u32BytesPerSector != kDynamicSectorBytes)
        return win32::kFunctionFailed;
    return pDevice->ReadSectors(deviceSector, pBuffer, u32Count);
}

uint32_t KSpannedVolumeIO::ReadSectors(uint64_t u64FirstSector, void* pBuffer, uint32_t u32Count)
{
    if (m_Devices.empty())
        return win32::kFunctionFailed;
    auto* pOut = static_cast<uint8_t*>(pBuffer);
    const std::vector<tagVolumeExtent>& extents = m_VolumeInfo.Extents;
    while (u32Count > 0) {
        // The first extent that ends after the first sector (no sum, so no extent can wrap).
        size_t i = 0;
        // With extents at 0 (100 sectors) and 100 (50 sectors), sector 120 skips the first (120 >=
        // 100) and stops at the second (20 < 50). The search also stops at an extent that starts
        // later, which the check below takes for a gap. Empty extents are skipped, so each piece
        // has at least one sector and the loop advances.
        while (i < extents.size() && u64FirstSector >= extents[i].u64VolumeStart &&
               u64FirstSector - extents[i].u64VolumeStart >= extents[i].u64Length)
            ++i;
        if (i == extents.size())
            return win32::kFunctionFailed;
        const tagVolumeExtent& extent = extents[i];
        if (u64FirstSector < extent.u64VolumeStart)
            return win32::kFunctionFailed;   // a gap between extents
        uint64_t inExtent = u64FirstSector - extent.u64VolumeStart;
        uint64_t left = extent.u64Length - inExtent;
        if (u32Count <= left)
            return ReadMember(i, inExtent, pOut, u32Count);
        uint32_t n = static_cast<uint32_t>(left);   // below u32Count
        uint32_t code = ReadMember(i, inExtent, pOut, n);
        if (code != win32::kSuccess)
            return code;
        AdvancePiece(pOut, u64FirstSector, u32Count, n);
    }
    // Reached only for a count of 0 at entry, since the last piece returns from inside the loop.
    return win32::kSuccess;
}

uint32_t KSpannedVolumeIO::GetDeviceType(uint32_t& u32Type)
{
    if (m_Devices.empty())
        return win32::kFunctionFailed;
    u32Type = kDeviceTypeHardDisk;
    return win32::kSuccess;
}

uint32_t KSpannedVolumeIO::GetVolumeKind(uint32_t& u32Kind)
{
    if (m_Devices.empty())
        return win32::kFunctionFailed;
    u32Kind = m_VolumeInfo.u32Kind;
    return win32::kSuccess;
}

uint32_t KSpannedVolumeIO::GetGeometry(tagDeviceGeometry& geometry)
{
    if (m_Devices.empty())
        return win32::kFunctionFailed;
    geometry.u32BytesPerSector = kDynamicSectorBytes;
    geometry.u32SectorsPerTrack = 63;
    geometry.u32TracksPerCylinder = 255;
    geometry.u64TotalSectors = m_VolumeInfo.u64VolumeSectors;
    geometry.u64TotalSectors512 = m_VolumeInfo.u64VolumeSectors;
    // One cylinder is 255 x 63 = 16065 sectors. The division rounds down, so 2097152 sectors give
    // 130 cylinders, and the exact size is in the sector totals.
    geometry.u32Cylinders = static_cast<uint32_t>(m_VolumeInfo.u64VolumeSectors / 16065);
    return win32::kSuccess;
}

uint32_t KSpannedVolumeIO::GetDeviceName(std::string& strName)
{
    strName.clear();
    for (IDeviceIO* pDevice : m_Devices) {
        std::string name;
        // Each name ends in a semicolon; a member that gives none is left out, so positions in the
        // text need not match member indexes.
        if (pDevice != nullptr && pDevice->GetName(name) == win32::kSuccess)
            strName += name + ";";
    }
    return win32::kSuccess;
}

bool KSpannedVolumeIO::IsRemovable()
{
    return false;
}

uint32_t KSpannedVolumeIO::GetVolumeIndex()
{
    return m_u32Index;
}

uint32_t KSpannedVolumeIO::GetDriveLetter(std::string& strLetter)
{
    strLetter = m_VolumeInfo.strDriveLetter;
    return win32::kSuccess;
}

bool KSpannedVolumeIO::Open(const tagVolumeInfo& info, uint32_t u32Index)
{
    // Lets an object be opened again: the old devices are closed and destroyed before the new
    // extents replace the description they belong to.
    ReleaseDevices();
    try {
        m_VolumeInfo = info;
        m_Devices.reserve(m_VolumeInfo.Extents.size());
    } catch (...) {
        return false;
    }
    m_u32Index = u32Index;
    KDeviceManager manager;
    for (const tagVolumeExtent& extent : m_VolumeInfo.Extents) {
        IDeviceIO* pDevice = manager.CreateDevice();
        if (pDevice == nullptr) {
            // Drops the members made so far, so a failed Open leaves an empty list, which
            // ReadSectors refuses.
            ReleaseDevices();
            return false;
        }
        m_Devices.push_back(pDevice);   // reserved: cannot throw
        // A member that does not open stays listed, unopened; reads that reach it fail with its code.
        pDevice->Open(extent.u32DeviceType, static_cast<int32_t>(extent.u32DeviceIndex));
    }
    return true;
}
