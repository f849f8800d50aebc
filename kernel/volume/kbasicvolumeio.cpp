/*
 * Presents a volume as a window on one device, shifting sector numbers by the first extent's start
 * and replacing the device's size with the volume's. Open creates the device, and this object owns
 * it until it is reopened or destroyed. Without a device, calls that need one fail, while kind,
 * index and drive letter are answered from stored values.
 */
#include "kernel/volume/kbasicvolumeio.h"

#include "kernel/device/kdevicemanager.h"
#include "platform/win32error.h"

KBasicVolumeIO::~KBasicVolumeIO()
{
    ReleaseDevice();
}

void KBasicVolumeIO::ReleaseDevice()
{
    if (m_pDevice == nullptr)
        return;
    m_pDevice->Close();
    // The device is destroyed through a different KDeviceManager from the one that created it in
    // Open; neither instance needs to live as long as the device.
    KDeviceManager().DestroyDevice(m_pDevice);
    m_pDevice = nullptr;
}

uint32_t KBasicVolumeIO::ReadSectors(uint64_t u64FirstSector, void* pBuffer, uint32_t u32Count)
{
    // A non-null device also guarantees an extent, since Open creates none for an empty list;
    // front() below relies on this.
    if (m_pDevice == nullptr)
        return win32::kFunctionFailed;
    // Not bounded by the volume's length: the sectors that follow on the device are read, and the device's own
    // end check stops a read past its last sector. A sum that would wrap is past every end.
    uint64_t deviceSector = 0;
    if (__builtin_add_overflow(m_VolumeInfo.Extents.front().u64DeviceStart, u64FirstSector, &deviceSector))
        return win32::kEndOfMedia;
    // With an extent starting at 2048, volume sector 10 is device sector 2058.
    return m_pDevice->ReadSectors(deviceSector, pBuffer, u32Count);
}

uint32_t KBasicVolumeIO::GetDeviceType(uint32_t& u32Type)
{
    if (m_pDevice == nullptr)
        return win32::kFunctionFailed;
    return m_pDevice->GetType(u32Type);
}

uint32_t KBasicVolumeIO::GetVolumeKind(uint32_t& u32Kind)
{
    u32Kind = m_VolumeInfo.u32Kind;
    return win32::kSuccess;
}

uint32_t KBasicVolumeIO::GetGeometry(tagDeviceGeometry& geometry)
{
    if (m_pDevice == nullptr)
        return win32::kFunctionFailed;
    uint32_t code = m_pDevice->GetGeometry(geometry);
    if (code != win32::kSuccess)
        return code;
    uint64_t total = m_VolumeInfo.u64VolumeSectors;
    geometry.u64TotalSectors = total;
    // For example, 1000 sectors of 4096 bytes count as 8000 of 512.
    geometry.u64TotalSectors512 = total * (geometry.u32BytesPerSector / 512);
    uint64_t perCylinder = static_cast<uint64_t>(geometry.u32SectorsPerTrack) * geometry.u32TracksPerCylinder;
    if (perCylinder != 0) {
        // Rounded down, so a partial last cylinder is not counted.
        geometry.u32Cylinders = static_cast<uint32_t>(total / perCylinder);
    } else {
        // Without a usable device geometry, 63 sectors by 255 tracks is assumed, which makes 16065
        // per cylinder: 1000000 sectors give 62 cylinders.
        geometry.u32SectorsPerTrack = 63;
        geometry.u32TracksPerCylinder = 255;
        geometry.u32Cylinders = static_cast<uint32_t>(total / 16065);
    }
    return win32::kSuccess;
}

uint32_t KBasicVolumeIO::GetDeviceName(std::string& strName)
{
    if (m_pDevice == nullptr)
        return win32::kFunctionFailed;
    return m_pDevice->GetName(strName);
}

bool KBasicVolumeIO::IsRemovable()
{
    return m_pDevice != nullptr && m_pDevice->IsRemovable();
}

uint32_t KBasicVolumeIO::GetVolumeIndex()
{
    return m_u32Index;
}

uint32_t KBasicVolumeIO::GetDriveLetter(std::string& strLetter)
{
    strLetter = m_VolumeInfo.strDriveLetter;
    return win32::kSuccess;
}

bool KBasicVolumeIO::Open(const tagVolumeInfo& info, uint32_t u32Index)
{
    // The old device goes first, so any failure below leaves the object without a device rather
    // than with one that does not match the new description.
    ReleaseDevice();
    try {
        // Copying the strings and extents can throw; the caller gets false instead of an
        // exception.
        m_VolumeInfo = info;
    } catch (...) {
        return false;
    }
    m_u32Index = u32Index;
    // A volume without an extent has no device to read.
    if (m_VolumeInfo.Extents.empty())
        return false;
    KDeviceManager manager;
    m_pDevice = manager.CreateDevice();
    if (m_pDevice == nullptr)
        return false;
    const tagVolumeExtent& extent = m_VolumeInfo.Extents.front();
    if (m_pDevice->Open(extent.u32DeviceType, static_cast<int32_t>(extent.u32DeviceIndex)) != win32::kSuccess) {
        // The device never opened, so it is destroyed without Close; the null pointer keeps
        // ReleaseDevice from destroying it again.
        manager.DestroyDevice(m_pDevice);
        m_pDevice = nullptr;
        return false;
    }
    return true;
}
