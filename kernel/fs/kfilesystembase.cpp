#include "kernel/fs/kfilesystembase.h"

void KFileSystemBase::SetVolume(IVolumeIO* pVolume)
{
    m_pVolumeIO = pVolume;
    OnVolumeAttached();
}

void KFileSystemBase::SetScanParams(uint32_t a, uint32_t b)
{
    m_u32ScanParam = a;
    m_u32BytesPerSector = b;
}

uint32_t KFileSystemBase::GetScanParams(uint32_t* pB)
{
    if (pB != nullptr)
        *pB = m_u32BytesPerSector;
    return m_u32ScanParam;
}

bool KFileSystemBase::GetFsInfo(int32_t nIndex, tagFsInfo* pOut)
{
    return nIndex >= 0 && pOut != nullptr && FsInfoAt(static_cast<size_t>(nIndex), *pOut);
}

bool KFileSystemBase::ReadVolumeGeometry(tagDeviceGeometry& geometry) const
{
    return m_pVolumeIO != nullptr && m_pVolumeIO->GetGeometry(geometry) == 0;
}

bool KFileSystemBase::FindVolumeEntry(tagVolumeInfo& entry) const
{
    return m_pVolumeIO != nullptr && m_Lookup && m_Lookup(m_pVolumeIO->GetVolumeIndex(), entry) &&
           entry.pVolumeIO == m_pVolumeIO;
}
