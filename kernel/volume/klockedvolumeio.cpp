/*
 * Forwards each volume call to the target through one helper that takes the mutex, checks for a
 * target and runs the call. Arguments and results pass through unchanged, so callers see the
 * target's own codes.
 */
#include "kernel/volume/klockedvolumeio.h"

#include "platform/win32error.h"

namespace {

// Calls fn on the target with the mutex held; without a target the answer is `none`.
template <typename R, typename Fn>
R Locked(std::mutex& mutex, IVolumeIO* pTarget, R none, Fn&& fn)
{
    // Held until fn has returned. The mutex is not recursive, so a target must not call back into
    // this object. The target pointer was copied as an argument before locking, so the lock does
    // not cover SetTarget.
    std::lock_guard<std::mutex> lock(mutex);
    return pTarget != nullptr ? fn(*pTarget) : none;
}

}  // namespace

uint32_t KLockedVolumeIO::ReadSectors(uint64_t u64FirstSector, void* pBuffer, uint32_t u32Count)
{
    // The lambda may capture by reference because it runs before this call returns.
    return Locked(m_Mutex, m_pTarget, win32::kNotReady,
                  [&](IVolumeIO& v) { return v.ReadSectors(u64FirstSector, pBuffer, u32Count); });
}

uint32_t KLockedVolumeIO::GetDeviceType(uint32_t& u32Type)
{
    return Locked(m_Mutex, m_pTarget, win32::kNotReady, [&](IVolumeIO& v) { return v.GetDeviceType(u32Type); });
}

uint32_t KLockedVolumeIO::GetVolumeKind(uint32_t& u32Kind)
{
    return Locked(m_Mutex, m_pTarget, win32::kNotReady, [&](IVolumeIO& v) { return v.GetVolumeKind(u32Kind); });
}

uint32_t KLockedVolumeIO::GetGeometry(tagDeviceGeometry& geometry)
{
    return Locked(m_Mutex, m_pTarget, win32::kNotReady, [&](IVolumeIO& v) { return v.GetGeometry(geometry); });
}

uint32_t KLockedVolumeIO::GetDeviceName(std::string& strName)
{
    return Locked(m_Mutex, m_pTarget, win32::kNotReady, [&](IVolumeIO& v) { return v.GetDeviceName(strName); });
}

bool KLockedVolumeIO::IsRemovable()
{
    return Locked(m_Mutex, m_pTarget, false, [](IVolumeIO& v) { return v.IsRemovable(); });
}

uint32_t KLockedVolumeIO::GetVolumeIndex()
{
    // The typed zero makes the helper return uint32_t. As 0 can also be a real index, it does not
    // reveal a missing target.
    return Locked(m_Mutex, m_pTarget, uint32_t{0}, [](IVolumeIO& v) { return v.GetVolumeIndex(); });
}

uint32_t KLockedVolumeIO::GetDriveLetter(std::string& strLetter)
{
    return Locked(m_Mutex, m_pTarget, win32::kNotReady, [&](IVolumeIO& v) { return v.GetDriveLetter(strLetter); });
}

bool KLockedVolumeIO::Open(const tagVolumeInfo& info, uint32_t u32Index)
{
    // False can mean a missing target as well as a failed open.
    return Locked(m_Mutex, m_pTarget, false, [&](IVolumeIO& v) { return v.Open(info, u32Index); });
}
