/*
 * Reads a mirrored volume from the first member that succeeds, using the member devices set up by
 * the spanned base class.
 */
#include "kernel/volume/kmirrorvolumeio.h"

#include "platform/win32error.h"

uint32_t KMirrorVolumeIO::ReadSectors(uint64_t u64FirstSector, void* pBuffer, uint32_t u32Count)
{
    // Returned as is when there are no members; otherwise the last member's error is returned.
    uint32_t code = win32::kFunctionFailed;
    for (size_t i = 0; i < m_Devices.size(); ++i) {
        code = ReadMember(i, u64FirstSector, static_cast<uint8_t*>(pBuffer), u32Count);
        if (code == win32::kSuccess)
            return code;
    }
    return code;
}

bool KMirrorVolumeIO::Open(const tagVolumeInfo& info, uint32_t u32Index)
{
    // The base's result is not used: success needs one device per extent and at least one that
    // reports its geometry.
    KSpannedVolumeIO::Open(info, u32Index);
    if (m_Devices.size() != m_VolumeInfo.Extents.size())
        return false;
    for (IDeviceIO* pDevice : m_Devices) {
        tagDeviceGeometry geometry;
        if (pDevice->GetGeometry(geometry) == win32::kSuccess)
            return true;
    }
    return false;
}
