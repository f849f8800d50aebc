// Shared pieces of the found-files tests: files held in memory behind a reader, linked into a tree in the order
// they are added, and an application state that shows that tree.
#pragma once

#include "app/session/filefilter.h"
#include "app/browser/filelistdlg.h"
#include "app/browser/foundfilesstate.h"
#include "kernel/fs/ifilesystem.h"
#include "kernel/fs/kfilenode.h"
#include "kernel/fs/kfilesystemmgr.h"
#include "kernel/fs/knodetree.h"
#include "kernel/base/volumeinfo.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace foundtest {

// FILETIME of a calendar moment (no zone applied).
uint64_t Time(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// A reader whose files are strings in memory. Its tree links each node's children in the order they were added.
class CMemoryFiles : public IFileSystem {
public:
    explicit CMemoryFiles(const std::string& rootName = "R");
    ~CMemoryFiles() override;

    tagTreeNode* Root() { return m_pRoot; }
    tagTreeNode* Folder(tagTreeNode* parent, const std::string& name, uint8_t state = kStateLive);
    tagTreeNode* File(tagTreeNode* parent, const std::string& name, std::string data, uint64_t modified = 0,
                      uint8_t state = kStateLive, uint16_t attributes = 0x20);
    // A file of that size whose bytes are never asked for.
    tagTreeNode* SizedFile(tagTreeNode* parent, const std::string& name, uint64_t size, uint8_t state = kStateLive);
    // Links every node added so far; call once, after the last node.
    KNodeTree& Finish();
    KNodeTree& Tree() { return m_Tree; }
    tagTreeNode* Find(const std::string& path);  // "A/b.txt" from the root

    // Called before every read of a file's data with the offset (tests cancel there).
    std::function<void(uint64_t)> onRead;
    // Records whose SaveFile fails with that code and writes nothing.
    std::map<const tagFileNode*, uint32_t> failWith;
    int saveCalls = 0;
    std::vector<std::string> savedPaths;

    uint32_t Load(IStorageManager*) override { return 0; }
    uint32_t Save(IStorageManager*) override { return 0; }
    void SetVolume(IVolumeIO* volume) override { m_pVolume = volume; }
    IVolumeIO* GetVolume() override { return m_pVolume; }
    void SetScanParams(uint32_t, uint32_t) override {}
    uint32_t GetScanParams(uint32_t*) override { return 0; }
    uint32_t Begin_ScanFS() override { return 0; }
    uint32_t ScanFS(tagScanCounters*, uint64_t, const uint8_t*, uint32_t) override { return 0; }
    uint32_t End_ScanFS() override { return 0; }
    bool GetFsInfoCount(uint32_t* count) override
    {
        *count = candidates;
        return true;
    }
    bool GetFsInfo(int32_t, tagFsInfo*) override { return false; }
    uint32_t LoadFileSystem(int32_t) override { return 0; }
    uint32_t BuildFileTree(KNodeTree*) override { return 0; }
    uint32_t SaveFile(const tagFileNode* record, const std::string& path) override;
    IOutStream* OpenStream(const tagFileNode* record) override;

    uint32_t candidates = 0;

private:
    tagTreeNode* Add(tagTreeNode* parent, const std::string& name, uint16_t attributes, uint8_t state);

    KFatFileNode m_Table;
    KNodeTree m_Tree;
    tagTreeNode* m_pRoot = nullptr;
    std::vector<std::pair<tagTreeNode*, tagTreeNode*>> m_Links;
    std::map<const tagFileNode*, std::string> m_Data;
    IVolumeIO* m_pVolume = nullptr;
};

// The application state over one reader's tree, installed while it lives.
class CTestState : public IFoundFilesState {
public:
    explicit CTestState(CMemoryFiles* files, uint32_t module = 1);
    CTestState(KNodeTree* tree, IFileSystem* reader, uint32_t module);
    ~CTestState() override;

    KNodeTree* GetCurrentTree() override { return current; }
    IFileSystem* GetActiveFileSystem() override { return reader; }
    uint32_t GetRecoveryModule() override { return module; }
    KFileSystemMgr* GetFileSystemMgr() override { return readers; }
    void RefreshVolumes() override { ++refreshes; }
    bool IsLoadingResult() override { return loading; }
    void AutoSaveScanResult() override { ++autoSaves; }
    BoolResult FilterByState(bool normal, bool deleted) override;
    BoolResult ApplyFilter(const tagFileFilter* filter, IProgress_Client* client) override;
    bool GetActiveVolumeInfo(tagVolumeInfo& info) override;

    KNodeTree* full;
    KNodeTree filtered;
    KNodeTree* current;
    IFileSystem* reader;
    uint32_t module;
    KFileSystemMgr* readers = nullptr;
    bool loading = false;
    int refreshes = 0;
    int autoSaves = 0;
    bool hasVolume = false;
    tagVolumeInfo volume;
};

// The found-files page in a host window of the size, both shown, the page activated (over the state in use).
struct CShownPage {
    QWidget host;
    CFileListDlg page;
    explicit CShownPage(QSize size);
};

}  // namespace foundtest
