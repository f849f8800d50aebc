// The one place where devices are made and destroyed, and the process-wide list that frees the devices still
// alive at exit.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/device/ideviceio.h"

// Every device made by KDeviceManager, until it is destroyed. Its destructor deletes the devices still listed.
class KDeviceIOVector : public std::vector<IDeviceIO*> {
public:
    KDeviceIOVector() = default;
    KDeviceIOVector(const KDeviceIOVector&) = delete;
    KDeviceIOVector& operator=(const KDeviceIOVector&) = delete;
    virtual ~KDeviceIOVector();
};

// The process-wide list, made on first use. A process-wide object that destroys devices when it is itself
// destroyed (the global volume list) calls this in its constructor, so that the list outlives it.
KDeviceIOVector& GetDeviceIOVector();

// 0 for the Windows 9x family, 1 for NT 4 and older, 2 for Windows 2000 and later, -1 for anything else.
int32_t GetWindowsVersionClass();

class KDeviceManager {
public:
    KDeviceManager() = default;
    virtual ~KDeviceManager() = default;

    // A new, closed device of the platform's class, listed; null when none can be made.
    IDeviceIO* CreateDevice();
    // Deletes a listed device (which closes it) and unlists it; false, and nothing done, for a device that is
    // not listed.
    bool DestroyDevice(IDeviceIO* pDevice);
};
