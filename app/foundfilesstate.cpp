#include "app/foundfilesstate.h"

#include "app/filefilter.h"
#include "app/globalparamtable.h"
#include "app/mainframe.h"
#include "app/seam.h"
#include "contract/rawcontract.h"
#include "kernel/ifilesystem.h"
#include "kernel/kfilesystemmgr.h"
#include "kernel/knodetree.h"
#include "kernel/volumeinfo.h"

namespace {

// The members the application state may not have yet are reached through these: each uses the member when the
// class has it, else the stand-in given.
template <class T>
KNodeTree* CurrentTreeOf(T* t, KNodeTree* standIn)
{
    if constexpr (requires { t->GetCurrentTree(); })
        return t != nullptr ? t->GetCurrentTree() : nullptr;
    else
        return standIn;
}
template <class T>
IFileSystem* ActiveReaderOf(T* t)
{
    if constexpr (requires { t->GetActiveFileSystem(); })
        return t != nullptr ? t->GetActiveFileSystem() : nullptr;
    else
        return nullptr;
}
template <class T>
KFileSystemMgr* ReaderManagerOf(T* t)
{
    if constexpr (requires { t->GetFileSystemMgr(); })
        return t != nullptr ? t->GetFileSystemMgr() : nullptr;
    else
        return nullptr;
}
template <class T>
bool IsLoadingResultOf(T* t)
{
    if constexpr (requires { t->IsLoadingResult(); })
        return t != nullptr && t->IsLoadingResult();
    else
        return false;
}
template <class T>
void AutoSaveOf(T* t)
{
    if constexpr (requires { t->AutoSaveScanResult(); }) {
        if (t != nullptr)
            t->AutoSaveScanResult();
    }
}
template <class T>
bool FilterByStateOf(T* t, bool normal, bool deleted, uint32_t& result)
{
    if constexpr (requires { t->FilterByState(normal, deleted); }) {
        result = t != nullptr ? t->FilterByState(normal, deleted) : 1;
        return true;
    } else {
        return false;
    }
}
template <class T>
bool ApplyFilterOf(T* t, const tagFileFilter* filter, uint32_t& result)
{
    if constexpr (requires { t->ApplyFilter(filter); }) {
        result = t != nullptr ? t->ApplyFilter(filter) : 0;
        return true;
    } else {
        return false;
    }
}

// The main frame's application state; where it lacks the trees, they are kept here.
class CGlobalFoundFilesState : public IFoundFilesState {
public:
    KNodeTree* GetCurrentTree() override { return CurrentTreeOf(GetGlobalParams(), m_pCurrent); }
    IFileSystem* GetActiveFileSystem() override { return ActiveReaderOf(GetGlobalParams()); }
    uint32_t GetRecoveryModule() override
    {
        CGlobalParamTable* params = GetGlobalParams();
        return params != nullptr ? params->GetRecoveryModule() : 0;
    }
    KFileSystemMgr* GetFileSystemMgr() override { return ReaderManagerOf(GetGlobalParams()); }
    void RefreshVolumes(QWidget* parent) override
    {
        if (CGlobalParamTable* params = GetGlobalParams())
            params->RefreshVolumes(parent);
    }
    bool IsLoadingResult() override { return IsLoadingResultOf(GetGlobalParams()); }
    void AutoSaveScanResult() override { AutoSaveOf(GetGlobalParams()); }
    uint32_t FilterByState(bool showNormal, bool showDeleted) override
    {
        uint32_t result = 1;
        if (!FilterByStateOf(GetGlobalParams(), showNormal, showDeleted, result))
            m_pCurrent = CFileFilterOps::FilterByState(m_Full, m_Filtered, showNormal, showDeleted);
        return result;
    }
    uint32_t ApplyFilter(const tagFileFilter* filter) override
    {
        uint32_t result = 0;
        if (!ApplyFilterOf(GetGlobalParams(), filter, result) && filter != nullptr)
            result = CFileFilterOps::ApplyFilter(m_Full, m_Filtered, *filter, m_pCurrent);
        return result;
    }
    bool GetActiveVolumeInfo(tagVolumeInfo& info) override
    {
        CGlobalParamTable* params = GetGlobalParams();
        IFileSystem* reader = GetActiveFileSystem();
        IVolumeIO* volume = reader != nullptr ? reader->GetVolume() : nullptr;
        if (params == nullptr || volume == nullptr)
            return false;
        IAppVolumeManager* volumes = params->GetVolumeManager();
        const auto index = static_cast<int32_t>(volume->GetVolumeIndex());
        if (volumes == nullptr || index < 0 || index >= volumes->GetVolumeCount())
            return false;
        const tagVolumeInfo* entry = volumes->GetVolumeInfo(index);
        if (entry == nullptr || entry->pVolumeIO != volume)
            return false;
        info = *entry;
        return true;
    }

private:
    KNodeTree m_Full;
    KNodeTree m_Filtered;
    KNodeTree* m_pCurrent = &m_Full;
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
