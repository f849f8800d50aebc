/*
 * Creates volume managers for the application: the registered factory makes them when there is
 * one, otherwise the caller gets a manager that lists no volumes. The caller owns the result
 * either way.
 */
#include "app/appvolumemanager.h"

#include "kernel/iprogress.h"

namespace {

// Until the kernel's volume discovery is linked in, the list stays empty; the switches are kept (both start on
// and are never stored).
class CEmptyVolumeManager : public IAppVolumeManager {
public:
    void SetClient(IProgress_Client* client) override { m_server.SetClient(client); }
    void SetStage(uint16_t stage) override { m_server.SetStage(stage); }
    void ScanVolumes() override {}
    int32_t GetVolumeCount() override { return 0; }
    tagVolumeInfo* GetVolumeInfo(int32_t) override { return nullptr; }
    IVolumeIO* GetVolumeIO(int32_t) override { return nullptr; }
    bool GetInitBasicVolume() override { return s_bBasic; }
    void SetInitBasicVolume(bool on) override { s_bBasic = on; }
    bool GetInitDynamicVolume() override { return s_bDynamic; }
    void SetInitDynamicVolume(bool on) override { s_bDynamic = on; }

private:
    IProgress_Server m_server;
    // Static, so a switch set through one manager is still set in the next one created.
    static inline bool s_bBasic = true;
    static inline bool s_bDynamic = true;
};

std::function<std::unique_ptr<IAppVolumeManager>()>& Factory()
{
    // Built on the first call, so the factory can be registered at any time, even during static
    // initialisation.
    static std::function<std::unique_ptr<IAppVolumeManager>()> factory;
    return factory;
}

}  // namespace

std::unique_ptr<IAppVolumeManager> CreateAppVolumeManager()
{
    if (Factory())
        return Factory()();
    return std::make_unique<CEmptyVolumeManager>();
}

void SetAppVolumeManagerFactory(std::function<std::unique_ptr<IAppVolumeManager>()> factory)
{
    // An empty function brings the empty manager back.
    Factory() = std::move(factory);
}
