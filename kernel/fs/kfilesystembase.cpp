/*
 * Holds the volume and scan parameters for the concrete readers and builds display names for a
 * volume's root folder. Null volumes and bad indexes are answered here, before a reader's FsInfoAt
 * or the volume itself is called.
 */
#include "kernel/fs/kfilesystembase.h"

#include "kernel/base/namehelpers.h"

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
    // The index alone is not proof: the list may hold another volume there, so the entry's pointer
    // must match too.
    return m_pVolumeIO != nullptr && m_Lookup && m_Lookup(m_pVolumeIO->GetVolumeIndex(), entry) &&
           entry.pVolumeIO == m_pVolumeIO;
}

std::string KFileSystemBase::LetterAndLabelName() const
{
    std::string name;
    if (m_pVolumeIO == nullptr)
        return name;
    std::string letter;
    // Letter "C:" and label "Data" give "C:\(Data)"; with only the label known the result is
    // "(Data)".
    if (m_pVolumeIO->GetDriveLetter(letter) == 0 && !letter.empty())
        name = letter + "\\";
    tagVolumeInfo entry;
    if (FindVolumeEntry(entry) && !entry.strLabel.empty())
        name += "(" + entry.strLabel + ")";
    return name;
}

std::string KFileSystemBase::TypeAndSizeName(const std::string& strType, uint64_t u64Sectors,
                                             uint32_t u32BytesPerSector)
{
    // A damaged sector count must not wrap into a small size.
    uint64_t bytes = 0;
    // For example 2^61 sectors of 512 bytes make 2^70, which would wrap to 0; the size is capped
    // at INT64_MAX instead.
    if (__builtin_mul_overflow(u64Sectors, uint64_t{u32BytesPerSector}, &bytes) || bytes > INT64_MAX)
        bytes = INT64_MAX;
    return "(" + strType + ")" + FormatSize(static_cast<int64_t>(bytes));
}
