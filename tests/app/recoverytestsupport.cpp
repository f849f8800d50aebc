/*
 * Replaces the program's volume list and file system readers with in-memory ones for the recovery
 * tests. They go in through two global hooks, the volume manager factory and the reader kinds,
 * each set by a constructor and undone by the destructor, so those objects must exist before the
 * tables that are to use them. A fake reader then plays a scan: its pending candidates become
 * visible at End_ScanFS, LoadFileSystem fills the node table for a candidate number, and
 * BuildFileTree makes the tree from that table. Save and Load pass the candidates and the table
 * through storage in the same order.
 */
#include "recoverytestsupport.h"

#include "kernel/fs/kbuildfiletree.h"
#include "kernel/base/kstoragestream.h"
#include "testpaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace recoverytest {

namespace {

// The managers keep no list of their own and read this one, so one CListedVolumes can be in force
// at a time and it must outlive the use of its managers.
CListedVolumes* g_pListed = nullptr;

class CListedVolumeManager : public IAppVolumeManager {
public:
    void SetClient(IProgress_Client*) override {}
    void SetStage(uint16_t) override {}
    void ScanVolumes() override { ++g_pListed->scans; }
    int32_t GetVolumeCount() override { return static_cast<int32_t>(g_pListed->entries.size()); }
    // Points into the entries vector, so a later Add may invalidate it; an index outside the list
    // makes at() throw.
    tagVolumeInfo* GetVolumeInfo(int32_t index) override { return &g_pListed->entries.at(static_cast<size_t>(index)); }
    IVolumeIO* GetVolumeIO(int32_t index) override { return g_pListed->entries.at(static_cast<size_t>(index)).pVolumeIO; }
    bool GetInitBasicVolume() override { return true; }
    void SetInitBasicVolume(bool) override {}
    bool GetInitDynamicVolume() override { return true; }
    void SetInitDynamicVolume(bool) override {}
};

IFileSystem* MakeFakeReader()
{
    return new CFakeReader;
}

const tagFileSystemKind kFakeKinds[] = {
    {kKindFat12, &MakeFakeReader}, {kKindFat16, &MakeFakeReader}, {kKindFat32, &MakeFakeReader},
    {kKindNtfs, &MakeFakeReader},  {kKindRaw, &MakeFakeReader},
};

// The size follows from the id, so a file with id 2 has 102 bytes and a folder has 0.
void AddRecord(KRawFileNode& table, const std::string& name, uint32_t id, uint32_t parent, bool folder,
               uint8_t state)
{
    tagRawFileNode* r = table.AddNamedNode(name);
    r->u16FieldMask = kFieldName | kFieldSize | kFieldAttributes | kFieldState;
    r->u16Attributes = folder ? kAttrDirectory : 0x20;
    r->u32Id = id;
    r->u32ParentId = parent;
    r->u64Size = folder ? 0 : 100 + id;
    r->u8State = state;
}

}  // namespace

CListedVolumes::CListedVolumes()
{
    g_pListed = this;
    SetAppVolumeManagerFactory([] { return std::make_unique<CListedVolumeManager>(); });
}

CListedVolumes::~CListedVolumes()
{
    SetAppVolumeManagerFactory(nullptr);
    g_pListed = nullptr;
}

int CListedVolumes::Add(const tagVolumeInfo& info, uint64_t sectors, uint32_t bytesPerSector, bool withVolume)
{
    tagVolumeInfo entry = info;
    // The copy drops the caller's volume pointer, so an entry has a volume only when one is made
    // here.
    entry.pVolumeIO = nullptr;
    const int index = static_cast<int>(entries.size());
    if (withVolume) {
        // The vector holds unique_ptrs, so the raw pointer stored in the entry stays valid when
        // the vector grows. The defaults of 64 sectors of 512 bytes give 32768 pattern bytes.
        volumes.push_back(std::make_unique<testsupport::FakeVolumeIO>(
            testsupport::PatternBytes(static_cast<size_t>(sectors * bytesPerSector)), bytesPerSector));
        volumes.back()->SetVolumeIndex(static_cast<uint32_t>(index));
        volumes.back()->SetDriveLetter(entry.strDriveLetter);
        entry.pVolumeIO = volumes.back().get();
    }
    entries.push_back(entry);
    return index;
}

tagVolumeInfo Basic(uint32_t disk, uint64_t start, uint64_t length, int32_t fsCode, const std::string& letter,
                    const std::string& label)
{
    tagVolumeInfo info;
    info.u32Kind = kVolumeBasic;
    info.nFsType = fsCode;
    info.strDriveLetter = letter;
    info.strLabel = label;
    // The single extent covers the whole volume, hence the same sector count in both places.
    info.u64VolumeSectors = length;
    tagVolumeExtent extent;
    extent.u32DeviceType = 3;
    extent.u32DeviceIndex = disk;
    extent.u64DeviceStart = start;
    extent.u64Length = length;
    info.Extents.push_back(extent);
    return info;
}

std::vector<CFakeReader*>& LiveReaders()
{
    static std::vector<CFakeReader*> readers;
    return readers;
}

CFakeReaderKinds::CFakeReaderKinds()
{
    CGlobalParamTable::SetReaderKindsForTests(kFakeKinds);
}

CFakeReaderKinds::~CFakeReaderKinds()
{
    CGlobalParamTable::SetReaderKindsForTests({});
}

CFakeReader::CFakeReader()
{
    // Registered before the hook runs, so the hook already finds this reader last in
    // LiveReaders().
    LiveReaders().push_back(this);
    if (OnCreate())
        OnCreate()(*this);
}

std::function<void(CFakeReader&)>& CFakeReader::OnCreate()
{
    static std::function<void(CFakeReader&)> hook;
    return hook;
}

CFakeReader::~CFakeReader()
{
    auto& live = LiveReaders();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

uint32_t CFakeReader::Save(IStorageManager* pStorage)
{
    KStorageWriter w(pStorage);
    w.U32(static_cast<uint32_t>(candidates.size()));
    for (const tagFsInfo& info : candidates) {
        uint8_t bytes[tagFsInfo::kSize];
        info.Encode(bytes);
        w.Bytes(bytes, sizeof bytes);
    }
    if (!w.Ok())
        return 0;
    // The table is written even when saveResult is 0, so a simulated failure leaves a complete
    // state in the storage.
    return table.Save(pStorage) != 0 ? saveResult : 0;
}

uint32_t CFakeReader::Load(IStorageManager* pStorage)
{
    candidates.clear();
    table.Clear();
    volume = nullptr;
    KStorageReader r(pStorage);
    uint32_t n = 0;
    r.U32(n);
    // A short or damaged storage ends the loop at the first failed read, whatever count was read
    // before.
    for (uint32_t i = 0; i < n && r.Ok(); ++i) {
        uint8_t bytes[tagFsInfo::kSize];
        if (r.Bytes(bytes, sizeof bytes))
            candidates.push_back(tagFsInfo::Decode(bytes));
    }
    if (!r.Ok())
        return 0;
    return table.Load(pStorage);
}

uint32_t CFakeReader::Begin_ScanFS()
{
    ++begins;
    // Results of the last pass vanish here, while the pending ones stay for End_ScanFS to publish.
    candidates.clear();
    chunks.clear();
    return 0;
}

uint32_t CFakeReader::ScanFS(tagScanCounters* pCounters, uint64_t u64FirstSector, const uint8_t*,
                             uint32_t u32SectorCount)
{
    // Recorded before onScan is called, so the callback can already see the chunk it is told
    // about.
    chunks.emplace_back(u64FirstSector, u32SectorCount);
    pCounters->u32RawFilesFound += filesPerChunk;
    if (onScan)
        onScan(u64FirstSector);
    return 0;
}

uint32_t CFakeReader::End_ScanFS()
{
    ++ends;
    // A copy, so a second pass ends with the same candidates unless the test changes them.
    candidates = pending;
    return 0;
}

bool CFakeReader::GetFsInfoCount(uint32_t* pCount)
{
    *pCount = static_cast<uint32_t>(candidates.size());
    return !candidates.empty();
}

bool CFakeReader::GetFsInfo(int32_t nIndex, tagFsInfo* pOut)
{
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= candidates.size())
        return false;
    *pOut = candidates[static_cast<size_t>(nIndex)];
    return true;
}

// The number is not checked against the candidates: -1 lists "cand-1.txt". The table is filled
// before loadResult is returned, so a simulated failure still leaves it filled.
uint32_t CFakeReader::LoadFileSystem(int32_t nCandidate)
{
    ++loads;
    lastLoaded = nCandidate;
    table.Clear();
    AddRecord(table, "R", kRootNodeId, 0, true, kStateLive);
    AddRecord(table, "Lost Files", kLostFilesNodeId, 0, true, kStateVirtual);
    AddRecord(table, "cand" + std::to_string(nCandidate) + ".txt", 2, 0, false, kStateDeleted);
    return loadResult;
}

uint32_t CFakeReader::BuildFileTree(KNodeTree* pTree)
{
    ++builds;
    return KBuildFileTree<tagRawFileNode, KRawFileNode>().Build(table, pTree, this);
}

tagFsInfo Candidate(int32_t fsCode, uint64_t first, uint64_t count, uint32_t score, const std::string& label)
{
    tagFsInfo info;
    info.u16RecordSize = tagFsInfo::kSize;
    info.nFsCode = fsCode;
    info.u64FirstSector = first;
    info.u64SectorCount = count;
    info.u32Score = score;
    // A score of 250 gives 25 files and 2 folders, as integer division drops the rest.
    info.u32FilesMatched = score / 10;
    info.u32FoldersMatched = score / 100;
    std::strncpy(info.szLabel, label.c_str(), sizeof info.szLabel - 1);
    return info;
}

std::vector<std::string> ColumnTexts(const QTreeWidget& list, int column)
{
    std::vector<std::string> texts;
    for (int row = 0; row < list.topLevelItemCount(); ++row)
        texts.push_back(list.topLevelItem(row)->text(column).toStdString());
    return texts;
}

CFrame::CFrame() : m_frame(std::make_unique<CMainFrame>())
{
    SetMainFrame(m_frame.get());
    m_frame->Create("Vardamo", QRect(0, 0, 800, 600));
}

CFrame::~CFrame()
{
    // Runs before m_frame is destroyed, so the global pointer does not outlast the window.
    SetMainFrame(nullptr);
}

std::string AutoSavedResult(CGlobalParamTable& params)
{
    const tagVolumeInfo* info = params.GetVolumeManager()->GetVolumeInfo(params.GetSelectedVolume());
    return info != nullptr ? CGlobalParamTable::AutoSavePath(params.GetRecoveryModule(), *info) : std::string();
}

std::string TestScratch(const std::string& what)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = what;
    if (test != nullptr)
        name = std::string(test->test_suite_name()) + "." + test->name() + "-" + what;
    // Names of parameterised tests contain slashes, which would make nested folders:
    // "Sizes/Reader.Loads/0-data" becomes "Sizes_Reader.Loads_0-data".
    std::replace(name.begin(), name.end(), '/', '_');
    return testsupport::ScratchFolder(name);
}

CDataFolder::CDataFolder() : path(TestScratch("data"))
{
    if (const char* old = std::getenv("XDG_DATA_HOME")) {
        // Copied, because the setenv below may invalidate the pointer from getenv. The separate
        // flag tells a variable set to an empty text from one that was not set.
        previous = old;
        hadPrevious = true;
    }
    setenv("XDG_DATA_HOME", path.c_str(), 1);
}

CDataFolder::~CDataFolder()
{
    if (hadPrevious)
        setenv("XDG_DATA_HOME", previous.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

}  // namespace recoverytest
