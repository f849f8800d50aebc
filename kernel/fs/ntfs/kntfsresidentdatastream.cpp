/*
 * Copies a caller's bytes into memory and hands them out from a position that reading moves on.
 */
#include "kernel/fs/ntfs/kntfsresidentdatastream.h"

#include <cstring>

KNtfsResidentDataStream::KNtfsResidentDataStream(const std::string& name, IVolumeIO* pVolume) : m_pVolume(pVolume)
{
    SetName(name);
}

bool KNtfsResidentDataStream::SetData(const uint8_t* pData, uint64_t u64Length)
{
    // Dropping the old state first means a refused call leaves an empty stream, not the earlier
    // data.
    m_Data.Free();
    m_u64Size = 0;
    m_u64Position = 0;
    if (u64Length > UINT32_MAX || (u64Length > 0 && pData == nullptr))
        return false;
    if (m_Data.Alloc(static_cast<uint32_t>(u64Length)) == nullptr)
        return false;
    if (u64Length > 0)
        std::memcpy(m_Data.GetBuffer(), pData, u64Length);
    m_u64Size = u64Length;
    return true;
}

uint32_t KNtfsResidentDataStream::Read(void* pBuffer, uint64_t u64Wanted, uint64_t* pDone)
{
    if (pBuffer == nullptr)
        return kStreamError;
    uint32_t result = kStreamOk;
    // The position must not pass the size, or this unsigned difference wraps. With size 100,
    // position 90 and 20 wanted, 10 bytes are copied and the result is kStreamShort.
    uint64_t left = m_u64Size - m_u64Position;
    if (u64Wanted > left) {
        u64Wanted = left;
        result = kStreamShort;
    }
    if (u64Wanted > 0)
        std::memcpy(pBuffer, m_Data.GetBuffer() + m_u64Position, u64Wanted);
    Seek(kSeekCurrent, static_cast<int64_t>(u64Wanted), nullptr);
    if (pDone != nullptr)
        *pDone = u64Wanted;
    return result;
}
