// The volume manager as the program uses it: the process-wide list of attached volumes and the two discovery
// switches. The kernel's volume manager serves it; this is the one place where the program is wired to it, and
// where tests put a fake in its place.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class IProgress_Client;
class IVolumeIO;
struct tagVolumeInfo;

class IAppVolumeManager {
public:
    virtual ~IAppVolumeManager() = default;
    // Attaches the client that reports the volume scan; null attaches the do-nothing client.
    virtual void SetClient(IProgress_Client* client) = 0;
    virtual void SetStage(uint16_t stage) = 0;
    // Rebuilds the list from the attached devices (frees every IVolumeIO of the old list first).
    virtual void ScanVolumes() = 0;
    virtual int32_t GetVolumeCount() = 0;
    // Entry i; the index must be below the count.
    virtual tagVolumeInfo* GetVolumeInfo(int32_t index) = 0;
    virtual IVolumeIO* GetVolumeIO(int32_t index) = 0;
    virtual bool GetInitBasicVolume() = 0;
    virtual void SetInitBasicVolume(bool on) = 0;
    virtual bool GetInitDynamicVolume() = 0;
    virtual void SetInitDynamicVolume(bool on) = 0;
};

// A new volume manager over the process-wide list.
std::unique_ptr<IAppVolumeManager> CreateAppVolumeManager();
// Tests: the factory that CreateAppVolumeManager uses from now on; an empty function restores the real one.
void SetAppVolumeManagerFactory(std::function<std::unique_ptr<IAppVolumeManager>()> factory);
