// The state of a recovery, one instance in the main frame, reached by every page through GetGlobalParams: the
// volume manager, the chosen recovery module and the chosen volume.
#pragma once

#include "app/appvolumemanager.h"

#include <cstdint>
#include <memory>
#include <string>

class IProgress_Client;
class IVolumeIO;
class QWidget;

enum RecoveryModule : uint32_t {
    kModuleUndelete = 0,
    kModuleAdvanced = 1,
    kModuleDeepScan = 2,
    kModuleResume = 3,
};

class CGlobalParamTable {
public:
    // String ids of the module names, module 0 first.
    static constexpr uint32_t kFirstModuleNameId = 2035;

    CGlobalParamTable();
    virtual ~CGlobalParamTable();
    CGlobalParamTable(const CGlobalParamTable&) = delete;
    CGlobalParamTable& operator=(const CGlobalParamTable&) = delete;

    IAppVolumeManager* GetVolumeManager() { return m_volumeManager.get(); }
    // Rescans the attached devices under a progress dialog owned by the parent.
    void RefreshVolumes(QWidget* parent);
    // The progress job of RefreshVolumes: the volume scan of the table given as parameter.
    static uint32_t ScanVolumesProc(IProgress_Client* client, void* parameter);

    void SetRecoveryModule(uint32_t module) { m_module = module; }
    uint32_t GetRecoveryModule() const { return m_module; }
    // The module's name from the string table; empty for a value that is no module.
    static std::string GetModuleName(uint32_t module);

    void SetSelectedVolume(int32_t index) { m_selectedVolume = index; }
    int32_t GetSelectedVolume() const { return m_selectedVolume; }
    // Null when the index is negative or not below the volume count.
    IVolumeIO* GetSelectedVolumeIO();

    // The program's folder, without a trailing slash.
    static std::string GetProgramDir();
    // The product's web site followed by the text of the string id; -1 appends nothing.
    static std::string MakeWebUrl(int stringId);

private:
    std::unique_ptr<IAppVolumeManager> m_volumeManager;
    uint32_t m_module = kModuleUndelete;
    int32_t m_selectedVolume = -1;
};
