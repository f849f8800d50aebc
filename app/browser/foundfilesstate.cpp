/*
 * Answers the found-files page's questions about the application state by forwarding each one to
 * the global parameter object. That object is fetched anew on every call, so nothing is cached
 * here. While it is null, queries return null, zero or false and actions do nothing. Callers go
 * through FoundFilesState, which SetFoundFilesState can point at another implementation.
 */
#include "app/browser/foundfilesstate.h"

#include "app/session/filefilter.h"
#include "app/session/globalparamtable.h"
#include "app/controls/seam.h"
#include "contract/rawcontract.h"
#include "kernel/fs/ifilesystem.h"
#include "kernel/fs/kfilesystemmgr.h"
#include "kernel/fs/knodetree.h"
#include "kernel/base/volumeinfo.h"

namespace {

// The main frame's application state.
class CGlobalFoundFilesState : public IFoundFilesState {
public:
    KNodeTree* GetCurrentTree() override
    {
        CGlobalParamTable* params = GetGlobalParams();
        return params != nullptr ? params->GetCurrentTree() : nullptr;
    }
    IFileSystem* GetActiveFileSystem() override
    {
        CGlobalParamTable* params = GetGlobalParams();
        return params != nullptr ? params->GetActiveFileSystem() : nullptr;
    }
    uint32_t GetRecoveryModule() override
    {
        CGlobalParamTable* params = GetGlobalParams();
        return params != nullptr ? params->GetRecoveryModule() : 0;
    }
    KFileSystemMgr* GetFileSystemMgr() override
    {
        CGlobalParamTable* params = GetGlobalParams();
        return params != nullptr ? params->GetFileSystemMgr() : nullptr;
    }
    void RefreshVolumes() override
    {
        if (CGlobalParamTable* params = GetGlobalParams())
            params->RefreshVolumes();
    }
    bool IsLoadingResult() override
    {
        CGlobalParamTable* params = GetGlobalParams();
        return params != nullptr && params->IsLoadingResult();
    }
    void AutoSaveScanResult() override
    {
        if (CGlobalParamTable* params = GetGlobalParams())
            params->AutoSaveScanResult();
    }
    BoolResult FilterByState(bool showNormal, bool showDeleted) override
    {
        CGlobalParamTable* params = GetGlobalParams();
        // Without parameters this answers kTrue, while ApplyFilter answers kFalse in the same
        // situation, so callers that test the results see the two cases differently.
        return params != nullptr ? params->FilterByState(showNormal, showDeleted) : BoolResult::kTrue;
    }
    BoolResult ApplyFilter(const tagFileFilter* filter, IProgress_Client* client) override
    {
        CGlobalParamTable* params = GetGlobalParams();
        return params != nullptr ? params->ApplyFilter(filter, client) : BoolResult::kFalse;
    }
    bool GetActiveVolumeInfo(tagVolumeInfo& info) override
    {
        // Goes from the active reader to its volume and uses that volume's own index to find the
        // list entry. The caller's info is written just before true is returned; after false it
        // holds what it held before.
        CGlobalParamTable* params = GetGlobalParams();
        IFileSystem* reader = GetActiveFileSystem();
        IVolumeIO* volume = reader != nullptr ? reader->GetVolume() : nullptr;
        if (params == nullptr || volume == nullptr)
            return false;
        IAppVolumeManager* volumes = params->GetVolumeManager();
        // The signed cast lets one range check cover both ends: an index of 0xFFFFFFFF becomes -1
        // and is refused.
        const auto index = static_cast<int32_t>(volume->GetVolumeIndex());
        if (volumes == nullptr || index < 0 || index >= volumes->GetVolumeCount())
            return false;
        const tagVolumeInfo* entry = volumes->GetVolumeInfo(index);
        // An index within range can still belong to another volume's entry, so the entry must hold
        // the very same volume object.
        if (entry == nullptr || entry->pVolumeIO != volume)
            return false;
        info = *entry;
        return true;
    }
};

}  // namespace

IFoundFilesState& FoundFilesState()
{
    return CSeam<IFoundFilesState, CGlobalFoundFilesState>::Get();
}

void SetFoundFilesState(IFoundFilesState* state)
{
    CSeam<IFoundFilesState, CGlobalFoundFilesState>::Replace(state);
}
