/*
 * Fills one static table with the file types that the .api plug-ins of a folder offer, and answers
 * every handle's calls from it. A handle built while the count is 0 triggers the loading; the
 * destructor that brings the count back to 0 releases the types and empties the table, so
 * selections and found counts do not carry over to a later loading. Loading goes from the folder
 * listing to a library, its exported factory, the factory's types and one record for each type
 * kept. Indexes are positions in that table and hold until it is emptied.
 */
#include "kernel/fs/raw/krawscanmgr.h"

#include <cstring>
#include <new>
#include <vector>

#include "kernel/base/debugtrace.h"
#include "platform/files.h"
#include "platform/plugins.h"

namespace {

// A plug-in may hold at most this many types; a larger count is not believed.
constexpr int32_t kMaxTypesPerPlugin = 4096;
constexpr int32_t kTextBufferSize = 260;

struct tagRegistry {
    std::vector<tagRawFileType> types;
    uint32_t u32Handles = 0;
    std::string strFolderForTests;
};

// Built at its first use, which is the first handle's construction, so it outlives every handle.
tagRegistry& Registry()
{
    static tagRegistry s_Registry;
    return s_Registry;
}

// Null for an index outside the table. The pointer leads into the vector's storage, so it must not
// be kept across a registration or a release.
tagRawFileType* Record(int32_t nIndex)
{
    std::vector<tagRawFileType>& types = Registry().types;
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= types.size())
        return nullptr;
    return &types[static_cast<size_t>(nIndex)];
}

std::string AskText(IRawFileType* pType, bool bName)
{
    char buffer[kTextBufferSize];
    // Zeroed first, so a plug-in that writes nothing yields an empty string.
    std::memset(buffer, 0, sizeof buffer);
    if (bName)
        pType->GetName(buffer, kTextBufferSize);
    else
        pType->GetExtension(buffer, kTextBufferSize);
    // The search stops after 259 bytes: a text that fills all 260 without a zero is cut there, not
    // read past the buffer.
    return std::string(buffer, ::strnlen(buffer, kTextBufferSize - 1));
}

// Registers the types of one plug-in after those already registered; returns how many it added.
size_t RegisterTypes(IRawFileTypeFactory* pFactory, const std::string& path)
{
    std::vector<tagRawFileType>& types = Registry().types;
    const size_t before = types.size();
    int32_t count = pFactory->GetCount();
    if (count < 0)
        count = 0;
    if (count > kMaxTypesPerPlugin) {
        DebugTrace("Plug-in %s claims %d file types; only %d are taken.\n", path.c_str(), count, kMaxTypesPerPlugin);
        count = kMaxTypesPerPlugin;
    }
    for (int32_t i = 0; i < count; ++i) {
        IRawFileType* pType = pFactory->GetAt(i);
        if (pType == nullptr)
            continue;
        // 0 means failure here. The type is released at once because no record will hold it.
        if (pType->Initiate() == 0) {
            DebugTrace("Failed to call IRawFileType::Initiate()!\n (%s,%d)\n", __FILE__, __LINE__);
            pType->Release();
            continue;
        }
        tagRawFileType record;
        record.strName = AskText(pType, true);
        record.strExtension = AskText(pType, false);
        record.u32Selected = 1;
        // Taken from the table's size, not from i, so skipped types leave no gap and the id is
        // 4096 plus the index: with 3 types registered, the next gets 4099.
        record.u32Id = KRawScanMgr::kFirstTypeId + static_cast<uint32_t>(types.size());
        record.pType = pType;
        types.push_back(std::move(record));
    }
    return types.size() - before;
}

// Loads one plug-in file and registers its types; the library stays loaded only when it gave a type.
void LoadPlugin(const std::string& path)
{
    plat::PluginLibrary library;
    const uint32_t code = library.Open(path);
    if (code != 0) {
        DebugTrace("Plug-in %s not loaded (%u): %s\n", path.c_str(), code, library.Error().c_str());
        return;
    }
    auto getFactory = reinterpret_cast<PFN_GetRawFileTypeFactory>(library.Symbol(RAW_FACTORY_EXPORT_NAME));
    if (getFactory == nullptr) {
        DebugTrace("Plug-in %s has no %s.\n", path.c_str(), RAW_FACTORY_EXPORT_NAME);
        return;
    }
    IRawFileTypeFactory* pFactory = getFactory();
    if (pFactory == nullptr) {
        DebugTrace("Plug-in %s gave no factory.\n", path.c_str());
        return;
    }
    std::vector<tagRawFileType>& types = Registry().types;
    const size_t before = types.size();
    size_t added = 0;
    try {
        added = RegisterTypes(pFactory, path);
    } catch (...) {
        // Out of memory, or the plug-in let an exception escape: none of its types are kept.
        while (types.size() > before) {
            // Release runs the plug-in's own code, so it has to come before library goes out of
            // scope. Types of earlier plug-ins lie below before and stay.
            types.back().pType->Release();
            types.pop_back();
        }
        added = 0;
    }
    if (added == 0) {
        DebugTrace("Plug-in %s gave no file type.\n", path.c_str());
        return;
    }
    DebugTrace("Plug-in %s: %zu file types.\n", path.c_str(), added);
    // The records now point to objects whose code lives in this library; unloading it would leave
    // their pType unusable.
    library.Keep();
}

}  // namespace

KRawScanMgr::KRawScanMgr()
{
    tagRegistry& registry = Registry();
    // Counted only after loading: if that throws, no destructor runs for this handle, and the
    // count of 0 lets the next one load again.
    if (registry.u32Handles == 0)
        LoadRawFileTypes();
    ++registry.u32Handles;
}

KRawScanMgr::~KRawScanMgr()
{
    tagRegistry& registry = Registry();
    if (registry.u32Handles == 0)
        return;
    if (--registry.u32Handles == 0)
        ReleaseRawFileTypes();
}

void KRawScanMgr::LoadRawFileTypes()
{
    tagRegistry& registry = Registry();
    const std::string folder =
        registry.strFolderForTests.empty() ? plat::ProgramFolder() : registry.strFolderForTests;
    // Running out of memory ends the loading but not the handle's construction; the types of
    // plug-ins already done remain usable.
    try {
        for (const std::string& path : plat::ListFilesWithSuffix(folder, ".api"))
            LoadPlugin(path);
    } catch (const std::bad_alloc&) {
        DebugTrace("Out of memory while loading the plug-ins.\n");
    }
}

void KRawScanMgr::ReleaseRawFileTypes()
{
    std::vector<tagRawFileType>& types = Registry().types;
    // The records hold plain pointers, which clear() would drop without releasing the types.
    for (tagRawFileType& record : types)
        if (record.pType != nullptr)
            record.pType->Release();
    types.clear();
}

void KRawScanMgr::SetPluginFolderForTests(const std::string& folder)
{
    Registry().strFolderForTests = folder;
}

int32_t KRawScanMgr::GetTypeCount()
{
    return static_cast<int32_t>(Registry().types.size());
}

bool KRawScanMgr::GetTypeInfo(int32_t nIndex, tagRawFileType* pInfo)
{
    const tagRawFileType* record = Record(nIndex);
    if (record == nullptr || pInfo == nullptr)
        return false;
    // Copying the strings may throw, and pInfo may then be partly overwritten. The copied pType is
    // no extra reference: it is good only while some handle keeps the registry loaded.
    try {
        *pInfo = *record;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void KRawScanMgr::SetTypeSelected(int32_t nIndex, bool bSelected)
{
    if (tagRawFileType* record = Record(nIndex))
        record->u32Selected = bSelected ? 1 : 0;
}

void KRawScanMgr::ResetFoundCounts()
{
    for (tagRawFileType& record : Registry().types)
        record.u32FoundCount = 0;
}

void KRawScanMgr::SetFoundCount(int32_t nIndex, uint32_t u32Count)
{
    // Replaces the old count, so the caller passes a running total, not an increment.
    if (tagRawFileType* record = Record(nIndex))
        record->u32FoundCount = u32Count;
}
