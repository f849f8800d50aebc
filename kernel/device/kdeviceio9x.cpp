/*
 * Forwards device calls to one inner object, a floppy or hard-disk class picked by the type given
 * to Open. The inner pointer is the only state: Open replaces it, Close deletes it, and the other
 * calls test it for null first. With no inner object, reads and queries return kFunctionFailed,
 * IsOpen and IsRemovable answer false, and GetIndex gives 0.
 */
#include "kernel/device/kdeviceio9x.h"

#include <new>

#include "kernel/device/kdiskio9x.h"
#include "kernel/device/kfloppyio9x.h"
#include "platform/win32error.h"

KDeviceIO9x::~KDeviceIO9x()
{
    KDeviceIO9x::Close();
}

uint32_t KDeviceIO9x::Open(uint32_t u32Type, int32_t nIndex)
{
    Close();
    if (u32Type == kDeviceTypeFloppy)
        m_pInner = new (std::nothrow) KFloppyIO9x;
    else if (u32Type == kDeviceTypeHardDisk)
        m_pInner = new (std::nothrow) KDiskIO9x;
    // A type that matches neither branch also arrives here with null, so it shares the code of a
    // failed allocation.
    if (m_pInner == nullptr)
        return win32::kNotEnoughMemory;
    return m_pInner->Open(u32Type, nIndex);
}

uint32_t KDeviceIO9x::Close()
{
    if (m_pInner == nullptr)
        return win32::kSuccess;
    uint32_t code = m_pInner->Close();
    // The inner object goes even when its own Close failed, which is why the code is saved first.
    delete m_pInner;
    m_pInner = nullptr;
    return code;
}

bool KDeviceIO9x::IsOpen()
{
    return m_pInner != nullptr && m_pInner->IsOpen();
}

int32_t KDeviceIO9x::GetIndex()
{
    return m_pInner != nullptr ? m_pInner->GetIndex() : 0;
}

uint32_t KDeviceIO9x::ReadSectors(uint64_t u64FirstSector, void* pBuffer, uint32_t u32Count)
{
    return m_pInner != nullptr ? m_pInner->ReadSectors(u64FirstSector, pBuffer, u32Count) : win32::kFunctionFailed;
}

uint32_t KDeviceIO9x::GetType(uint32_t& u32Type)
{
    return m_pInner != nullptr ? m_pInner->GetType(u32Type) : win32::kFunctionFailed;
}

uint32_t KDeviceIO9x::GetGeometry(tagDeviceGeometry& geometry)
{
    return m_pInner != nullptr ? m_pInner->GetGeometry(geometry) : win32::kFunctionFailed;
}

uint32_t KDeviceIO9x::GetName(std::string& strName)
{
    return m_pInner != nullptr ? m_pInner->GetName(strName) : win32::kFunctionFailed;
}

bool KDeviceIO9x::IsRemovable()
{
    return m_pInner != nullptr && m_pInner->IsRemovable();
}
