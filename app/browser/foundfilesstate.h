// What the found-files page, its browser and its dialogs use of the application state, behind one seam: the
// program's is its CGlobalParamTable (GetGlobalParams); tests put their own tree and reader here. Pages are shown
// through the state's view (ApplicationView), not through this seam.
#pragma once

#include "platform/win32error.h"

#include <cstdint>

class IFileSystem;
class IProgress_Client;
class IVolumeIO;
class KFileSystemMgr;
class KNodeTree;
struct tagFileFilter;
struct tagVolumeInfo;

class IFoundFilesState {
public:
    virtual ~IFoundFilesState() = default;
    virtual KNodeTree* GetCurrentTree() = 0;
    virtual IFileSystem* GetActiveFileSystem() = 0;
    virtual uint32_t GetRecoveryModule() = 0;
    // The reader manager; null when there is none.
    virtual KFileSystemMgr* GetFileSystemMgr() = 0;
    virtual void RefreshVolumes() = 0;
    virtual bool IsLoadingResult() = 0;
    virtual void AutoSaveScanResult() = 0;
    virtual BoolResult FilterByState(bool showNormal, bool showDeleted) = 0;
    // The filter reports its progress to the client (may be null).
    virtual BoolResult ApplyFilter(const tagFileFilter* filter, IProgress_Client* client) = 0;
    // The volume-list entry of the volume the active reader reads; false when there is none.
    virtual bool GetActiveVolumeInfo(tagVolumeInfo& info) = 0;
};

// The state in use.
IFoundFilesState& FoundFilesState();
// Tests: null puts the application state back. The caller keeps ownership.
void SetFoundFilesState(IFoundFilesState* state);
