/*
 * Makes the device class that suits the running Windows version and tracks each device in one
 * process-wide list. CreateDevice lists what it makes, DestroyDevice accepts only listed pointers,
 * and the list's destructor deletes what is left.
 */
#include "kernel/device/kdevicemanager.h"

#include <algorithm>
#include <new>

#include "kernel/base/debugtrace.h"
#include "kernel/device/kdeviceio9x.h"
#include "kernel/device/kdeviceiont.h"
#include "platform/osversion.h"

KDeviceIOVector::~KDeviceIOVector()
{
    for (IDeviceIO* pDevice : *this)
        delete pDevice;
    clear();
}

KDeviceIOVector& GetDeviceIOVector()
{
    // Static objects are destroyed in the reverse order of their completed construction, so an
    // object whose constructor calls this function goes before the list does.
    static KDeviceIOVector devices;
    return devices;
}

int32_t GetWindowsVersionClass()
{
    plat::OsVersion version = plat::GetOsVersion();
    if (version.platformId == 1)
        return 0;
    if (version.platformId == 2)
        return version.major <= 4 ? 1 : 2;
    return -1;
}

IDeviceIO* KDeviceManager::CreateDevice()
{
    IDeviceIO* pDevice = nullptr;
    switch (GetWindowsVersionClass()) {
    case 0:
        pDevice = new (std::nothrow) KDeviceIO9x;
        break;
    case 1:
    case 2:
        pDevice = new (std::nothrow) KDeviceIONT;
        break;
    default:
        return nullptr;
    }
    if (pDevice == nullptr)
        return nullptr;
    try {
        // The list may throw when it has to grow. The device is then deleted here, since nothing
        // else would hold it.
        GetDeviceIOVector().push_back(pDevice);
    } catch (...) {
        delete pDevice;
        return nullptr;
    }
    return pDevice;
}

bool KDeviceManager::DestroyDevice(IDeviceIO* pDevice)
{
    DebugTrace("%s:%8lx\n", "DestroyDevice", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pDevice)));
    KDeviceIOVector& devices = GetDeviceIOVector();
    // Only addresses are compared, so a null or unlisted pointer is turned down without being
    // dereferenced.
    auto it = std::find(devices.begin(), devices.end(), pDevice);
    if (it == devices.end())
        return false;
    // Unlisting keeps the list's destructor from deleting the device a second time.
    devices.erase(it);
    delete pDevice;
    return true;
}
