/*
 * Forwards the program's volume calls to a kernel volume manager, or hands out whatever a
 * registered factory makes instead. CreateAppVolumeManager consults the factory on each call, so
 * setting one affects later managers and leaves those already created as they are.
 */
#include "app/session/appvolumemanager.h"

#include "kernel/base/iprogress.h"
#include "kernel/volume/kvolumemanager.h"

namespace {

// The kernel's volume manager: the list and the switches are process-wide, so every instance sees the same.
class CKernelVolumeManager : public IAppVolumeManager {
public:
    void SetClient(IProgress_Client* client) override { m_volumes.SetClient(client); }
    void SetStage(uint16_t stage) override { m_volumes.SetStage(stage); }
    void ScanVolumes() override { m_volumes.ScanVolumes(); }
    int32_t GetVolumeCount() override { return m_volumes.GetVolumeCount(); }
    tagVolumeInfo* GetVolumeInfo(int32_t index) override { return m_volumes.GetVolumeInfo(index); }
    // The caller does not own the result: a rescan through any instance frees it, so the pointer
    // must be fetched again afterwards.
    IVolumeIO* GetVolumeIO(int32_t index) override { return m_volumes.GetVolumeIO(index); }
    bool GetInitBasicVolume() override { return KVolumeManager::GetInitBasicVolume(); }
    void SetInitBasicVolume(bool on) override { KVolumeManager::SetInitBasicVolume(on); }
    bool GetInitDynamicVolume() override { return KVolumeManager::GetInitDynamicVolume(); }
    void SetInitDynamicVolume(bool on) override { KVolumeManager::SetInitDynamicVolume(on); }

private:
    KVolumeManager m_volumes;
};

std::function<std::unique_ptr<IAppVolumeManager>()>& Factory()
{
    // Built on first use, so it is ready even when a static initialiser elsewhere sets the
    // factory.
    static std::function<std::unique_ptr<IAppVolumeManager>()> factory;
    return factory;
}

}  // namespace

std::unique_ptr<IAppVolumeManager> CreateAppVolumeManager()
{
    if (Factory())
        return Factory()();
    return std::make_unique<CKernelVolumeManager>();
}

void SetAppVolumeManagerFactory(std::function<std::unique_ptr<IAppVolumeManager>()> factory)
{
    Factory() = std::move(factory);
}
