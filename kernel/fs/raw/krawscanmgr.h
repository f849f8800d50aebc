// The process-wide registry of the raw file types that the plug-ins beside the program provide.
//
// Every KRawScanMgr is a handle on one shared registry: the first handle loads the plug-ins, the last one to go
// releases the types. Libraries that gave at least one type stay loaded until the process ends.
#pragma once

#include <cstdint>
#include <string>

#include "contract/rawcontract.h"

// One loaded file type.
struct tagRawFileType {
    std::string strExtension;      // without the dot ("doc", "jpg")
    std::string strName;           // the display name
    uint32_t u32Selected = 0;      // non-zero when the type takes part in a deep scan; 1 after loading
    uint32_t u32Id = 0;            // 4096 + the number of types registered before this one
    uint32_t u32FoundCount = 0;    // hits of this type in the current pass
    IRawFileType* pType = nullptr; // owned by the registry
};

class KRawScanMgr {
public:
    static constexpr uint32_t kFirstTypeId = 4096;

    KRawScanMgr();
    virtual ~KRawScanMgr();
    KRawScanMgr(const KRawScanMgr&) = delete;
    KRawScanMgr& operator=(const KRawScanMgr&) = delete;

    int32_t GetTypeCount();
    // Copies record nIndex; false when the index is out of range or pInfo is null.
    bool GetTypeInfo(int32_t nIndex, tagRawFileType* pInfo);
    // Out-of-range indexes are ignored.
    void SetTypeSelected(int32_t nIndex, bool bSelected);
    void ResetFoundCounts();
    void SetFoundCount(int32_t nIndex, uint32_t u32Count);

    // Tests only: the folder that the next loading reads instead of the program's folder ("" restores it).
    static void SetPluginFolderForTests(const std::string& folder);

private:
    static void LoadRawFileTypes();
    static void ReleaseRawFileTypes();
};
