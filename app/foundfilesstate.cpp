/*
 * Answers the questions of the found-files code from the application state that GetGlobalParams
 * returns, with a neutral answer while there is none. Filtering takes one of two ways, picked at
 * compile time: the state's own operations when it has them, else CFileFilterOps working from the
 * full tree into a tree kept here. In the second case FilterByState and ApplyFilter set the flag
 * that GetCurrentTree reads to choose between the two trees, and ReleaseFilteredTree resets it.
 */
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

// The filter operations of the application state when it has them; false (and nothing done) when it has not.
template <class T>
bool FilterByStateOf(T* t, bool normal, bool deleted, uint32_t& result)
{
    // The test needs a template: only with a dependent type does a missing member make the
    // requires expression false, and the branch not taken is then never instantiated. In plain
    // code the call itself would fail to compile.
    if constexpr (requires { t->FilterByState(normal, deleted); }) {
        result = t->FilterByState(normal, deleted);
        return true;
    } else {
        return false;
    }
}
template <class T>
bool ApplyFilterOf(T* t, const tagFileFilter* filter, uint32_t& result)
{
    if constexpr (requires { t->ApplyFilter(filter); }) {
        result = t->ApplyFilter(filter);
        return true;
    } else {
        return false;
    }
}
template <class T>
constexpr bool HasFilterOperations()
{
    // Both operations must exist before GetCurrentTree stops looking at the tree kept here.
    return requires(T* t, const tagFileFilter* f) {
        t->FilterByState(true, true);
        t->ApplyFilter(f);
    };
}

// The main frame's application state. While it has no filter operations of its own, the filtered tree is kept
// here, filled from its full tree, and dropped whenever the browser is emptied (before any tree is cleared).
class CGlobalFoundFilesState : public IFoundFilesState {
public:
    KNodeTree* GetCurrentTree() override
    {
        CGlobalParamTable* params = GetGlobalParams();
        if (params == nullptr)
            return nullptr;
        if constexpr (!HasFilterOperations<CGlobalParamTable>()) {
            // The returned tree is a member that the next filter refills, so a caller that keeps
            // the pointer sees its contents change.
            if (m_bFiltered)
                return &m_Filtered;
        }
        return params->GetCurrentTree();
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
    void RefreshVolumes(QWidget* parent) override
    {
        if (CGlobalParamTable* params = GetGlobalParams())
            params->RefreshVolumes(parent);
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
    uint32_t FilterByState(bool showNormal, bool showDeleted) override
    {
        CGlobalParamTable* params = GetGlobalParams();
        if (params == nullptr)
            return 1;
        // Stays 1 when the filtering is done here, the same answer as without an application
        // state; only the state's own operation can give another.
        uint32_t result = 1;
        // The filtered tree counts as current only when the operation returns that very tree; with
        // another result GetCurrentTree goes back to the state's tree.
        if (!FilterByStateOf(params, showNormal, showDeleted, result))
            m_bFiltered = CFileFilterOps::FilterByState(*params->GetFullTree(), m_Filtered, showNormal,
                                                        showDeleted) == &m_Filtered;
        return result;
    }
    uint32_t ApplyFilter(const tagFileFilter* filter) override
    {
        CGlobalParamTable* params = GetGlobalParams();
        // Without a state or a filter nothing is touched, so an earlier filter stays in force.
        if (params == nullptr || filter == nullptr)
            return 0;
        uint32_t result = 0;
        if (!ApplyFilterOf(params, filter, result)) {
            // Set by the operation to the tree to show from now on; it is compared with the tree
            // kept here, as in FilterByState.
            KNodeTree* current = nullptr;
            result = CFileFilterOps::ApplyFilter(*params->GetFullTree(), m_Filtered, *filter, current);
            m_bFiltered = current == &m_Filtered;
        }
        return result;
    }
    // Finds the list entry of the volume the active reader works on. The output is written only on
    // success, so after false it still holds what the caller put there.
    bool GetActiveVolumeInfo(tagVolumeInfo& info) override
    {
        CGlobalParamTable* params = GetGlobalParams();
        IFileSystem* reader = GetActiveFileSystem();
        IVolumeIO* volume = reader != nullptr ? reader->GetVolume() : nullptr;
        if (params == nullptr || volume == nullptr)
            return false;
        IAppVolumeManager* volumes = params->GetVolumeManager();
        // As a signed number, an index of 0xFFFFFFFF becomes -1 and fails the range check below.
        const auto index = static_cast<int32_t>(volume->GetVolumeIndex());
        if (volumes == nullptr || index < 0 || index >= volumes->GetVolumeCount())
            return false;
        const tagVolumeInfo* entry = volumes->GetVolumeInfo(index);
        // An index alone does not prove the match: the entry must also hold the same volume
        // object, or the details of a different volume would be returned.
        if (entry == nullptr || entry->pVolumeIO != volume)
            return false;
        info = *entry;
        return true;
    }
    void ReleaseFilteredTree() override
    {
        m_Filtered.Clear();
        // Without this, GetCurrentTree would go on returning the emptied tree instead of the
        // state's own.
        m_bFiltered = false;
    }

private:
    KNodeTree m_Filtered;
    bool m_bFiltered = false;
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
