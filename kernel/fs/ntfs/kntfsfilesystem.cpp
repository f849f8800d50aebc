#include "kernel/fs/ntfs/kntfsfilesystem.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>

#include "kernel/base/debugtrace.h"
#include "kernel/device/ideviceio.h"
#include "kernel/fs/kbuildfiletree.h"
#include "kernel/fs/koutstream.h"
#include "kernel/base/kstoragestream.h"
#include "kernel/base/namehelpers.h"
#include "kernel/fs/ntfs/ntfsattribute.h"
#include "kernel/base/ntfslayout.h"
#include "kernel/base/ntfsrecord.h"
#include "platform/textconv.h"
#include "platform/timeconv.h"
#include "platform/win32error.h"

using namespace ntfs;

namespace {

// Records 0 to 11 are the file system's own and are never listed; record 5 is the root folder.
constexpr uint32_t kFirstListedRecord = 12;
constexpr uint32_t kRootFolderRecord = 5;
// Attributes of one type in one record are searched up to this many (a 4 KiB record holds fewer).
constexpr int32_t kMaxAttributesOfAType = 256;
// The fields of an $ATTRIBUTE_LIST entry.
constexpr uint32_t kListType = 0;
constexpr uint32_t kListLength = 4;
constexpr uint32_t kListNameLength = 6;
constexpr uint32_t kListNameOffset = 7;
constexpr uint32_t kListLowestVcn = 8;
constexpr uint32_t kListReference = 16;
constexpr uint32_t kListAttributeId = 24;
constexpr uint32_t kListMinLength = 26;
// $STANDARD_INFORMATION: the times at 0 and 8, the file attributes at 32.
constexpr uint32_t kSiCreated = 0;
constexpr uint32_t kSiModified = 8;
constexpr uint32_t kSiAttributes = 32;
constexpr uint32_t kSiMinLength = 36;
// $FILE_NAME flags.
constexpr uint32_t kFnDirectory = 0x10000000;
constexpr uint32_t kFnNamespaceWin32 = 1;
constexpr uint64_t kReferenceMask = 0x0000FFFFFFFFFFFFULL;
constexpr uint16_t kNtfsFieldMask = kFieldName | kFieldSize | kFieldAttributes | kFieldCreated | kFieldModified |
                                    kFieldState;
constexpr uint16_t kFixedNodeFieldMask = kFieldName | kFieldAttributes | kFieldState;

// The first unnamed $DATA among the first few of the record, or null.
const uint8_t* FirstUnnamedData(const uint8_t* record, int32_t size)
{
    return FindListingAttributes(record, size).unnamedData;
}

// The attribute a list entry names inside the record that holds it: by its instance number, or else the first of
// its type, name length and (for an extent of a non-resident attribute) lowest cluster.
const uint8_t* FindListedAttribute(const uint8_t* record, int32_t size, const tagNtfsListEntry& entry)
{
    const uint8_t* fallback = nullptr;
    for (int32_t n = 0; n < kMaxAttributesOfAType; ++n) {
        const uint8_t* a = FindAttribute(record, entry.u32Type, n, size);
        if (a == nullptr)
            break;
        LeReader view = AttributeView(record, size, a);
        if (view.U16(attr::kId) == entry.u16AttributeId)
            return a;
        bool sameExtent = !IsNonResident(view) || view.U64(attr::kFirstVcn) == entry.u64LowestVcn;
        if (fallback == nullptr && view.U8(attr::kNameLength) == entry.u16NameLength && sameExtent)
            fallback = a;
    }
    return fallback;
}

}  // namespace

KNtfsFileSystem::KNtfsFileSystem()
{
    m_NodeTable.SetRecordSectors([this](const tagNtfsFileNode& node) { return NodeRecordSector(node); });
    Reset();
}

uint64_t KNtfsFileSystem::NodeRecordSector(const tagNtfsFileNode& node) const
{
    // The root and "Lost Files" have no FILE record.
    return node.u32Id < kFirstListedRecord ? 0 : RecordToSector(node.u32Id);
}

KNtfsFileSystem::~KNtfsFileSystem()
{
    Reset();
}

void KNtfsFileSystem::Reset()
{
    ResetVolume();
    // The base's copies of what the core holds.
    KFileSystemBase::m_pVolumeIO = nullptr;
    KFileSystemBase::m_u32BytesPerSector = m_u32BytesPerSector;
    m_u32ScanParam = 0;
    m_NodeTable.Clear();
    m_NtfsFsInfoArray.clear();
    m_Scan.FreeScanState();
}

// ---- The volume and the scan contract ----

void KNtfsFileSystem::OnVolumeAttached()
{
    uint32_t bytesPerSector = 512;
    uint64_t totalSectors = m_s64VolumeTotalSector;
    tagDeviceGeometry geometry;
    if (ReadVolumeGeometry(geometry)) {
        bytesPerSector = geometry.u32BytesPerSector;
        totalSectors = geometry.u64TotalSectors;
    }
    // The core reads the volume the base holds, in the same sectors.
    AttachVolume(KFileSystemBase::m_pVolumeIO, bytesPerSector, totalSectors);
    KFileSystemBase::m_u32BytesPerSector = bytesPerSector;
}

uint32_t KNtfsFileSystem::Begin_ScanFS()
{
    m_Scan.Attach(m_pVolumeIO, m_u32BytesPerSector, m_s64VolumeTotalSector);
    return m_Scan.Begin();
}

uint32_t KNtfsFileSystem::ScanFS(tagScanCounters* pCounters, uint64_t u64FirstSector, const uint8_t* pData,
                                 uint32_t u32SectorCount)
{
    m_Scan.Attach(m_pVolumeIO, m_u32BytesPerSector, m_s64VolumeTotalSector);
    return m_Scan.Scan(pCounters, u64FirstSector, pData, u32SectorCount);
}

uint32_t KNtfsFileSystem::End_ScanFS()
{
    m_Scan.Attach(m_pVolumeIO, m_u32BytesPerSector, m_s64VolumeTotalSector);
    return m_Scan.End();
}

void KNtfsFileSystem::SetScanParams(uint32_t a, uint32_t b)
{
    KFileSystemBase::SetScanParams(a, b);
    m_u32BytesPerSector = b;
}

bool KNtfsFileSystem::GetFsInfoCount(uint32_t* pCount)
{
    if (pCount != nullptr)
        *pCount = static_cast<uint32_t>(m_NtfsFsInfoArray.size());
    return true;
}

bool KNtfsFileSystem::FsInfoAt(size_t index, tagFsInfo& out) const
{
    if (index >= m_NtfsFsInfoArray.size())
        return false;
    out = static_cast<const tagFsInfo&>(m_NtfsFsInfoArray[index]);
    return true;
}

// ---- Saved state ----

uint32_t KNtfsFileSystem::Save(IStorageManager* pStorage)
{
    KStorageWriter writer(pStorage);
    writer.U64(m_s64VolumeTotalSector);
    writer.U32(m_u32CacheCount);
    writer.U32(m_u32CacheFirst);
    writer.U32(m_u32SectorsPerCluster);
    writer.U32(m_u32SectorsPerRecord);
    writer.U32(m_u32SectorsPerIndex);
    writer.U64(m_s64PartitionStart);
    writer.U64(m_s64PartitionSectors);
    WriteStreamRuns(writer, m_MftRuns);
    writer.U32(static_cast<uint32_t>(m_NtfsFsInfoArray.size()));
    for (const tagNtfsFsInfo& candidate : m_NtfsFsInfoArray)
        candidate.Write(writer);
    return m_NodeTable.Save(pStorage);
}

uint32_t KNtfsFileSystem::Load(IStorageManager* pStorage)
{
    Reset();
    KStorageReader reader(pStorage);
    uint32_t cacheCount = 0;
    uint32_t cacheFirst = 0;
    reader.U64(m_s64VolumeTotalSector);
    // The saved window names bytes of a cache that is gone: it is read and not used.
    reader.U32(cacheCount);
    reader.U32(cacheFirst);
    reader.U32(m_u32SectorsPerCluster);
    reader.U32(m_u32SectorsPerRecord);
    reader.U32(m_u32SectorsPerIndex);
    reader.U64(m_s64PartitionStart);
    reader.U64(m_s64PartitionSectors);
    StreamVector runs;
    ReadStreamRuns(reader, runs);
    SetMftRuns(runs, ~0ULL);
    uint32_t candidates = 0;
    reader.U32(candidates);
    for (uint32_t i = 0; i < candidates && reader.Ok(); ++i) {
        tagNtfsFsInfo candidate;
        if (candidate.Read(reader))
            m_NtfsFsInfoArray.push_back(std::move(candidate));
    }
    // A state cut short ends here: what follows in the stream is not a node table.
    if (!reader.Ok())
        return 0;
    return m_NodeTable.Load(pStorage);
}

// ---- Boot sector and $MFT ----
uint32_t KNtfsFileSystem::ParseBootSector(const uint8_t* pSector)
{
    if (m_pVolumeIO == nullptr)
        return win32::kInvalidParameter;
    LeReader boot(pSector, 512);
    // Every number of the boot sector counts the drive's sectors; they are taken in the volume's sectors, which
    // are the same or smaller (an image of a drive of 4096-byte sectors is read in 512-byte ones).
    BootGeometry geometry;
    if (std::memcmp(boot.Bytes(boot::kOemName, 8), "NTFS    ", 8) != 0 ||
        !ReadBootGeometry(boot, m_u32BytesPerSector, geometry) || geometry.sectorsPerRecord == 0 ||
        geometry.sectorsPerIndex == 0)
        return win32::kInvalidParameter;
    const uint32_t spc = geometry.sectorsPerCluster;
    m_u32SectorsPerCluster = spc;
    m_u32SectorsPerRecord = geometry.sectorsPerRecord;
    m_u32SectorsPerIndex = geometry.sectorsPerIndex;
    SetMftRuns({}, ~0ULL);
    const uint64_t maxCluster = UINT64_MAX / spc;
    for (uint32_t field : {boot::kMftCluster, boot::kMftMirrCluster}) {
        uint64_t cluster = boot.U64(field);
        if (cluster > maxCluster)
            continue;
        uint64_t sector = cluster * spc;
        StreamVector runs;
        uint64_t dataSize = ~0ULL;
        if (sector >= 2 && sector < m_s64VolumeTotalSector && GetMFTRange(sector, &runs, &dataSize)) {
            SetMftRuns(runs, dataSize);
            return 0;
        }
    }
    return win32::kInvalidParameter;
}

// ---- Listing ----

uint32_t KNtfsFileSystem::LoadFileSystem(int32_t nIndex)
{
    if (m_u32BytesPerSector == 0 || m_pVolumeIO == nullptr)
        return win32::kInvalidParameter;
    if (nIndex == -1)
        return LoadVolumeFileSystem();
    if (nIndex < 0 || m_u32SectorsPerCluster == 0 || static_cast<size_t>(nIndex) >= m_NtfsFsInfoArray.size())
        return win32::kInvalidParameter;
    return LoadCandidateFileSystem(static_cast<uint32_t>(nIndex));
}

uint32_t KNtfsFileSystem::LoadVolumeFileSystem()
{
    if (m_u32SectorsPerCluster == 0)
        return win32::kInvalidParameter;
    // At least 512 bytes, whatever the volume's sector size, so that the boot sector's fields can be read.
    KBuffer sector;
    uint32_t bytes = std::max<uint32_t>(m_u32BytesPerSector, 512);
    if (sector.Alloc(bytes) == nullptr)
        return win32::kNotEnoughMemory;
    std::memset(sector.GetBuffer(), 0, bytes);
    if (m_pVolumeIO->ReadSectors(0, sector.GetBuffer(), 1) != 0)
        return win32::kFunctionFailed;
    m_s64PartitionStart = 0;
    m_NodeTable.Clear();
    SetMftRuns({}, ~0ULL);
    if (ParseBootSector(sector.GetBuffer()) != 0)
        return win32::kInvalidParameter;
    if (!CreateRootNodes(true, m_s64VolumeTotalSector))
        return win32::kNotEnoughMemory;
    ListRecords();
    return 0;
}

uint32_t KNtfsFileSystem::LoadCandidateFileSystem(uint32_t u32Index)
{
    const tagNtfsFsInfo candidate = m_NtfsFsInfoArray[u32Index];
    m_NodeTable.Clear();
    m_s64PartitionStart = candidate.u64FirstSector;
    m_s64PartitionSectors = candidate.u64SectorCount;
    m_u32SectorsPerCluster = candidate.u16SectorsPerCluster;
    m_u32SectorsPerRecord = candidate.u16SectorsPerRecord;
    m_u32SectorsPerIndex = candidate.u16SectorsPerIndex;
    SetMftRuns(candidate.Runs, ~0ULL);
    // A candidate restored from a saved result may carry any numbers.
    if (!IsGeometrySound())
        return win32::kInvalidParameter;
    if (!CreateRootNodes(false, m_s64PartitionSectors))
        return win32::kNotEnoughMemory;
    ListRecords();
    return 0;
}

struct KNtfsFileSystem::ListingState {
    // What the parent check needs, gathered on the way: a few bytes per record, dropped when memory is short.
    std::vector<uint32_t> seen;
    std::vector<uint16_t> parents;
    bool checkParents = true;
    // Every record's times move by the same offset: it is read once.
    int64_t zoneOffset = 0;
    std::string name;
};

namespace {

// A batch of the threaded record loop: about this many bytes of the $MFT, read and parsed by one thread.
constexpr uint64_t kListingBatchBytes = 128 << 10;
// Threads of the record loop: as many as the hardware has, up to this many when the volume's reads may run at
// once; fewer when its reads take turns, as then only the parsing runs side by side.
constexpr uint32_t kMaxListingThreads = 8;
constexpr uint32_t kMaxTurnTakingListingThreads = 3;
// Below this many bytes of records the records are listed on the calling thread alone.
constexpr uint64_t kMinThreadedListingBytes = 1 << 20;

// What a batch's thread made of one of its records that the taking thread keeps: a node parsed (listed or not),
// or a record with an attribute list, which reads other records and is parsed when its turn comes.
enum class RecordOutcome : uint8_t { Unlisted, Listed, Deferred };

// Set field by field as its record is taken (its node only when it is parsed): a zeroed one per record costs.
struct KeptRecord {
    KeptRecord() {}
    tagNtfsFileNode node;
    // Where the taking thread placed its node in the table (null: nowhere), for a thread to copy it there.
    tagNtfsFileNode* pTarget = nullptr;
    char* pTargetName = nullptr;
    uint32_t u32Index = 0;    // the record's place in its batch
    uint32_t u32Seen = 0;     // its entry of the parent check
    uint32_t u32NameEnd = 0;  // where its name ends in the batch's names (it starts where the one before ended)
    uint32_t u32NodeIndex = 0;  // its node's index once placed
    uint16_t u16ParentSequence = 0;
    RecordOutcome outcome = RecordOutcome::Unlisted;
};

// A record parsed in its turn: a copy of its checked bytes, and what its check found in that copy.
struct DeferredRecord {
    std::unique_ptr<uint8_t[]> bytes;
    ListingAttributes found;
};

// The attributes found in one copy of a record, as they lie in another.
ListingAttributes MovedTo(ListingAttributes found, const uint8_t* from, const uint8_t* to)
{
    for (const uint8_t** a : {&found.fileName[0], &found.fileName[1], &found.standardInformation,
                              &found.attributeList, &found.unnamedData})
        if (*a != nullptr)
            *a = to + (*a - from);
    return found;
}

}  // namespace

// On cache lines of its own: the slots next to it are filled by other threads at the same time.
struct alignas(64) KNtfsFileSystem::ListingBatch {
    // The records kept, in record order; for the deferred ones, in the same order, their bytes.
    std::vector<KeptRecord> kept;
    std::vector<DeferredRecord> deferred;
    std::string names;
    std::string name;
    uint32_t u32First = 0;
    uint32_t u32Count = 0;
    // The taking thread has placed nodes of this batch that are not copied into the table yet.
    bool bPlaced = false;
};

// What every batch of one record loop shares, copied to each thread.
struct KNtfsFileSystem::BatchPlan {
    uint32_t u32First = 0;
    uint32_t u32Count = 0;
    uint32_t u32PerBatch = 1;
    uint32_t u32RecordBytes = 0;
    uint32_t u32SectorsPerRecord = 0;
    int64_t zoneOffset = 0;
    bool bConcurrentReads = false;
    // The parent check's arrays when they never move (their room was had for every record at the start): the
    // nodes whose parent lies before the end of their batch are checked as they are copied. Null otherwise.
    const uint32_t* pSeen = nullptr;
    uint16_t* pParents = nullptr;
};

uint32_t KNtfsFileSystem::ListingThreads(uint32_t u32Records, uint32_t u32RecordBytes, bool bConcurrentReads)
{
    if (u32RecordBytes == 0 || uint64_t{u32Records} * u32RecordBytes < kMinThreadedListingBytes)
        return 1;
    const uint32_t hardware = std::thread::hardware_concurrency();
    return std::clamp<uint32_t>(hardware, 1, bConcurrentReads ? kMaxListingThreads : kMaxTurnTakingListingThreads);
}

uint32_t KNtfsFileSystem::SeenEntry(const uint8_t* pRecord, uint32_t u32Size)
{
    LeReader header(pRecord, u32Size);
    return kSeenRecord | header.U16(file_record::kSequence) |
           ((header.U16(file_record::kFlags) & file_record::kInUse) != 0 ? kSeenInUse : 0);
}

void KNtfsFileSystem::ListRecords()
{
    const uint32_t count = GetRecordCount();
    const uint32_t size = RecordBytes();
    KBuffer buffer;
    if (!IsGeometrySound() || buffer.Alloc(size) == nullptr)
        return;
    uint8_t* scratch = buffer.GetBuffer();
    ListingState state;
    SetStage(kStageParseFileSystem);
    SetMaxValue(count);
    BeginProgress();
    state.zoneOffset = plat::CurrentZoneOffsetSeconds();
    try {
        // Room for every record the runs hold, asked for once; grown record by record when it cannot be had.
        state.seen.reserve(count);
        state.parents.reserve(count);
    } catch (const std::exception&) {
    }
    const bool concurrent = m_pVolumeIO->AllowsConcurrentReads();
    const uint32_t threads =
        count > kFirstListedRecord ? ListingThreads(count - kFirstListedRecord, size, concurrent) : 1;
    if (threads <= 1 || !ListRecordsInBatches(state, kFirstListedRecord, count, threads, concurrent)) {
        for (uint32_t r = kFirstListedRecord; r < count; ++r) {
            if (IsCanceled())
                break;
            SetValue(r);
            // Checked and parsed where it lies, in the read-ahead window as a rule.
            uint32_t code = 0;
            uint8_t* record = LocateFileRecord(r, scratch, code);
            ListingAttributes found;
            if (record == nullptr || !CheckFileRecord(record, static_cast<int32_t>(size), found))
                continue;
            // An extension record holds attributes of its base record's file; it is not a file of its own.
            if ((LeReader(record, size).U64(file_record::kBaseRecord) & kReferenceMask) != 0)
                continue;
            tagNtfsFileNode node{};
            uint16_t parentSequence = 0;
            bool listed = ParseRecord(record, r, found, state.name, &node, &parentSequence, state.zoneOffset);
            KeepRecord(state, SeenEntry(record, size), r, listed, node, state.name, parentSequence);
        }
    }
    // The window's records now carry their fixups: a later read must not take them for the disk's bytes.
    m_u32CacheCount = 0;
    if (state.checkParents)
        OrphanStaleParents(state.seen, state.parents);
    EndProgress();
}

void KNtfsFileSystem::DropParentCheck(ListingState& state)
{
    // Given back: assigning an empty list would keep the memory.
    state.checkParents = false;
    std::vector<uint32_t>().swap(state.seen);
    std::vector<uint16_t>().swap(state.parents);
}

void KNtfsFileSystem::KeepRecord(ListingState& state, uint32_t u32Seen, uint32_t u32Record, bool bListed,
                                 const tagNtfsFileNode& node, std::string_view name, uint16_t u16ParentSequence)
{
    if (state.checkParents) {
        try {
            if (state.seen.size() <= u32Record)
                state.seen.resize(u32Record + 1, 0);
            state.seen[u32Record] = u32Seen;
            const size_t nodes = static_cast<size_t>(m_NodeTable.GetCount()) + 1;
            if (bListed && state.parents.size() < nodes)
                state.parents.resize(nodes, 0);
        } catch (const std::bad_alloc&) {
            DropParentCheck(state);
        }
    }
    if (!bListed)
        return;
    tagNtfsFileNode* added = m_NodeTable.AddNamedNode(name);
    if (added == nullptr)
        return;
    char* ownName = added->pName;
    *added = node;
    added->pName = ownName;
    if (added->u32ParentId == kRootFolderRecord)
        added->u32ParentId = kRootNodeId;
    if (state.checkParents)
        state.parents[static_cast<size_t>(m_NodeTable.GetCount()) - 1] = u16ParentSequence;
}

namespace {

// What the threads of the record loop share: the next batch to take, the batches taken in order so far, which
// batch each slot holds once it is ready, and who waits. On cache lines of its own, as the reads of the volume
// when they take turns: the taking thread's own variables change all the time.
struct alignas(64) ListingFlow {
    std::mutex mutex;
    std::condition_variable slotFree;
    std::condition_variable batchReady;
    uint32_t nextBatch = 0;
    uint32_t consumed = 0;
    uint32_t waitingWorkers = 0;
    uint32_t awaitedBatch = UINT32_MAX;
    bool stop = false;
    std::vector<uint32_t> ready;
    std::vector<bool> failed;
    alignas(64) std::mutex readMutex;
};

}  // namespace

void KNtfsFileSystem::ParseBatch(const BatchPlan& plan, ListingBatch& batch, uint32_t u32Batch, uint8_t* pBytes,
                                 std::mutex& readMutex)
{
    const uint32_t size = plan.u32RecordBytes;
    auto read = [&](auto&& fn) {
        std::unique_lock<std::mutex> lock(readMutex, std::defer_lock);
        if (!plan.bConcurrentReads)
            lock.lock();
        return fn();
    };
    // The batch this slot held before: its nodes go into the places the taking thread gave them.
    if (batch.bPlaced)
        FillPlacedNodes(plan, batch);
    batch.u32First = plan.u32First + u32Batch * plan.u32PerBatch;
    batch.u32Count = std::min(plan.u32PerBatch, plan.u32Count - batch.u32First);
    batch.kept.clear();
    batch.deferred.clear();
    batch.names.clear();
    uint8_t* bytes = pBytes;
    const uint32_t code = read([&] {
        return ReadMftSectors(uint64_t{batch.u32First} * plan.u32SectorsPerRecord,
                              batch.u32Count * plan.u32SectorsPerRecord, bytes);
    });
    for (uint32_t i = 0; i < batch.u32Count; ++i) {
        const uint32_t r = batch.u32First + i;
        uint8_t* record = bytes + uint64_t{i} * size;
        // One bad sector must not cost the whole batch: each record is read again on its own.
        if (code != 0 && read([&] { return ReadFileRecordDirect(r, record); }) != 0)
            continue;
        // An extension record holds attributes of its base record's file; it is not a file of its own.
        ListingAttributes found;
        if (!CheckFileRecord(record, static_cast<int32_t>(size), found) ||
            (LeReader(record, size).U64(file_record::kBaseRecord) & kReferenceMask) != 0)
            continue;
        KeptRecord& out = batch.kept.emplace_back();
        out.u32Index = i;
        out.u32Seen = SeenEntry(record, size);
        // A record with an attribute list reads other records: it is parsed when its turn comes.
        if (found.attributeList != nullptr) {
            out.outcome = RecordOutcome::Deferred;
            out.u32NameEnd = static_cast<uint32_t>(batch.names.size());
            DeferredRecord& d = batch.deferred.emplace_back();
            d.bytes = std::make_unique<uint8_t[]>(size);
            std::memcpy(d.bytes.get(), record, size);
            d.found = MovedTo(found, record, d.bytes.get());
            continue;
        }
        if (ParseRecord(record, r, found, batch.name, &out.node, &out.u16ParentSequence, plan.zoneOffset)) {
            out.outcome = RecordOutcome::Listed;
            if (out.node.u32ParentId == kRootFolderRecord)
                out.node.u32ParentId = kRootNodeId;
            // Cut as the table cuts a name.
            batch.names.append(batch.name, 0, Utf8PrefixLength(batch.name, kMaxNodeNameLength));
        }
        out.u32NameEnd = static_cast<uint32_t>(batch.names.size());
    }
}

void KNtfsFileSystem::FillPlacedNodes(const BatchPlan& plan, ListingBatch& batch)
{
    // Every record before the batch's end has been taken: what the parent check holds for them is final.
    const uint32_t taken = batch.u32First + batch.u32Count;
    uint32_t nameStart = 0;
    for (KeptRecord& k : batch.kept) {
        const uint32_t start = nameStart;
        nameStart = k.u32NameEnd;
        if (k.pTarget == nullptr)
            continue;
        const uint32_t length = k.u32NameEnd - start;
        std::memcpy(k.pTargetName, batch.names.data() + start, length);
        k.pTargetName[length] = '\0';
        k.node.pName = k.pTargetName;
        if (plan.pSeen != nullptr && k.node.u32ParentId < taken) {
            if (ParentIsStale(k.node.u32ParentId, k.u16ParentSequence, plan.pSeen, taken))
                k.node.u32ParentId = kLostFilesNodeId;
            // Checked: the pass at the end leaves it be.
            plan.pParents[k.u32NodeIndex] = 0;
        }
        std::memcpy(static_cast<void*>(k.pTarget), &k.node, sizeof k.node);
        k.pTarget = nullptr;
    }
    batch.bPlaced = false;
}

bool KNtfsFileSystem::ListRecordsInBatches(ListingState& state, uint32_t u32First, uint32_t u32Count,
                                           uint32_t u32Threads, bool bConcurrentReads)
{
    BatchPlan plan;
    plan.u32First = u32First;
    plan.u32Count = u32Count;
    plan.u32RecordBytes = RecordBytes();
    plan.u32SectorsPerRecord = m_u32SectorsPerRecord;
    plan.u32PerBatch = static_cast<uint32_t>(std::max<uint64_t>(kListingBatchBytes / plan.u32RecordBytes, 1));
    plan.zoneOffset = state.zoneOffset;
    plan.bConcurrentReads = bConcurrentReads;
    // With room for every record, growing the arrays never moves them nor runs out of memory, so the check is
    // never dropped while the threads hold them.
    if (state.checkParents && state.seen.capacity() >= u32Count && state.parents.capacity() >= u32Count) {
        plan.pSeen = state.seen.data();
        plan.pParents = state.parents.data();
    }
    const uint32_t size = plan.u32RecordBytes;
    const uint32_t perBatch = plan.u32PerBatch;
    const uint32_t batchCount = static_cast<uint32_t>((uint64_t{u32Count - u32First} + perBatch - 1) / perBatch);
    // Batches in flight: each thread may run ahead of the one that takes them by this many.
    const uint32_t slotCount = std::min<uint32_t>(2 * u32Threads, batchCount);
    std::unique_ptr<ListingBatch[]> slots;
    auto flow = std::make_unique<ListingFlow>();
    try {
        slots = std::make_unique<ListingBatch[]>(slotCount);
        // Everything a batch's thread fills is had here, so that the threads allocate next to nothing.
        for (uint32_t k = 0; k < slotCount; ++k) {
            slots[k].kept.reserve(perBatch);
            slots[k].deferred.reserve(4);
            slots[k].names.reserve(uint64_t{perBatch} * 32);
            slots[k].name.reserve(256);
        }
        flow->ready.assign(slotCount, UINT32_MAX);
        flow->failed.assign(slotCount, false);
    } catch (const std::bad_alloc&) {
        return false;
    }
    ListingBatch* const slotArray = slots.get();
    ListingFlow& shared = *flow;
    // A thread that finds every slot taken sleeps until this many are free: waking it costs the taking thread.
    const uint32_t wakeAt = std::max<uint32_t>(slotCount / 2, 1);
    // Each thread reads into bytes of its own, which stay in its cache; only records parsed in their turn are
    // copied out. They are had here, by this thread, so that they are given back at the end: memory a thread
    // frees stays with its own heap.
    const auto batchBytes = static_cast<uint32_t>(uint64_t{perBatch} * size);
    std::unique_ptr<KBuffer[]> threadBytes;
    try {
        threadBytes = std::make_unique<KBuffer[]>(u32Threads + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (uint32_t k = 0; k <= u32Threads; ++k)
        if (threadBytes[k].Alloc(batchBytes) == nullptr)
            return false;
    KBuffer& ownBytes = threadBytes[u32Threads];
    auto worker = [this, &shared, plan, slotArray, slotCount, batchCount](uint8_t* pBytes) {
        // Its own copy, on its own stack: nothing it reads per record lies next to what another thread writes.
        const BatchPlan own = plan;
        for (;;) {
            uint32_t b = 0;
            {
                std::unique_lock<std::mutex> lock(shared.mutex);
                while (!shared.stop && shared.nextBatch < batchCount &&
                       shared.nextBatch >= shared.consumed + slotCount) {
                    ++shared.waitingWorkers;
                    shared.slotFree.wait(lock);
                    --shared.waitingWorkers;
                }
                if (shared.stop || shared.nextBatch >= batchCount)
                    return;
                b = shared.nextBatch++;
            }
            bool ok = true;
            try {
                ParseBatch(own, slotArray[b % slotCount], b, pBytes, shared.readMutex);
            } catch (...) {
                // Done again on the taking thread, where a failure goes as it goes in the serial loop.
                ok = false;
            }
            std::lock_guard<std::mutex> lock(shared.mutex);
            shared.ready[b % slotCount] = b;
            shared.failed[b % slotCount] = !ok;
            if (shared.awaitedBatch == b)
                shared.batchReady.notify_one();
        }
    };
    std::vector<std::thread> workers;
    try {
        workers.reserve(u32Threads);
        for (uint32_t k = 0; k < u32Threads; ++k)
            workers.emplace_back(worker, threadBytes[k].GetBuffer());
    } catch (const std::exception&) {
        // Fewer threads do: none at all leaves the serial loop.
    }
    auto finish = [&]() {
        {
            std::lock_guard<std::mutex> lock(shared.mutex);
            shared.stop = true;
            shared.slotFree.notify_all();
        }
        for (std::thread& thread : workers)
            thread.join();
        for (uint32_t k = 0; k < slotCount; ++k)
            if (slotArray[k].bPlaced)
                FillPlacedNodes(plan, slotArray[k]);
    };
    if (workers.empty())
        return false;
    try {
        bool canceled = false;
        for (uint32_t b = 0; b < batchCount && !canceled; ++b) {
            ListingBatch& batch = slotArray[b % slotCount];
            bool redo = false;
            {
                std::unique_lock<std::mutex> lock(shared.mutex);
                while (shared.ready[b % slotCount] != b) {
                    // Rather than wait, this thread reads and parses the next batch itself when a slot is free.
                    if (shared.nextBatch < batchCount && shared.nextBatch < shared.consumed + slotCount) {
                        const uint32_t own = shared.nextBatch++;
                        lock.unlock();
                        bool ok = true;
                        try {
                            ParseBatch(plan, slotArray[own % slotCount], own, ownBytes.GetBuffer(),
                                       shared.readMutex);
                        } catch (...) {
                            // Done again in its turn, as a batch that failed on another thread.
                            ok = false;
                        }
                        lock.lock();
                        shared.ready[own % slotCount] = own;
                        shared.failed[own % slotCount] = !ok;
                        continue;
                    }
                    shared.awaitedBatch = b;
                    shared.batchReady.wait(lock);
                    shared.awaitedBatch = UINT32_MAX;
                }
                redo = shared.failed[b % slotCount];
            }
            if (redo)
                ParseBatch(plan, batch, b, ownBytes.GetBuffer(), shared.readMutex);
            if (state.checkParents) {
                try {
                    // Room for the batch's records and nodes, had once for the batch.
                    const size_t records = size_t{batch.u32First} + batch.u32Count;
                    const size_t nodes = static_cast<size_t>(m_NodeTable.GetCount()) + batch.kept.size();
                    if (state.seen.size() < records)
                        state.seen.resize(records, 0);
                    if (state.parents.size() < nodes)
                        state.parents.resize(nodes, 0);
                } catch (const std::bad_alloc&) {
                    DropParentCheck(state);
                }
            }
            // From here on, what is placed is copied into the table by whichever thread takes the slot next
            // (or by this one at the end).
            batch.bPlaced = true;
            uint32_t nameStart = 0;
            size_t next = 0;
            size_t deferred = 0;
            for (uint32_t i = 0; i < batch.u32Count; ++i) {
                const uint32_t r = batch.u32First + i;
                if (IsCanceled()) {
                    canceled = true;
                    break;
                }
                SetValue(r);
                if (next == batch.kept.size() || batch.kept[next].u32Index != i)
                    continue;
                KeptRecord& in = batch.kept[next++];
                if (in.outcome == RecordOutcome::Deferred) {
                    const DeferredRecord& d = batch.deferred[deferred++];
                    std::unique_lock<std::mutex> lock(shared.readMutex, std::defer_lock);
                    if (!bConcurrentReads)
                        lock.lock();
                    const bool listed = ParseRecord(d.bytes.get(), r, d.found, state.name, &in.node,
                                                    &in.u16ParentSequence, state.zoneOffset);
                    if (lock.owns_lock())
                        lock.unlock();
                    KeepRecord(state, in.u32Seen, r, listed, in.node, state.name, in.u16ParentSequence);
                    nameStart = in.u32NameEnd;
                    continue;
                }
                const uint32_t nameLength = in.u32NameEnd - nameStart;
                nameStart = in.u32NameEnd;
                // Room made per batch above.
                if (state.checkParents)
                    state.seen[r] = in.u32Seen;
                if (in.outcome != RecordOutcome::Listed)
                    continue;
                in.pTarget = m_NodeTable.ReserveNode(nameLength, in.pTargetName);
                in.u32NodeIndex = static_cast<uint32_t>(m_NodeTable.GetCount()) - 1;
                if (in.pTarget != nullptr && state.checkParents)
                    state.parents[in.u32NodeIndex] = in.u16ParentSequence;
            }
            std::lock_guard<std::mutex> lock(shared.mutex);
            ++shared.consumed;
            if (shared.waitingWorkers > 0 && shared.consumed + slotCount - shared.nextBatch >= wakeAt)
                shared.slotFree.notify_all();
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return true;
}

bool KNtfsFileSystem::ParentIsStale(uint32_t u32Parent, uint16_t u16ParentSequence, const uint32_t* pSeen,
                                    size_t seenCount)
{
    // The root never goes away; volumes that keep no sequence numbers write 0.
    if (u32Parent < kFirstListedRecord || u32Parent >= seenCount || (pSeen[u32Parent] & kSeenRecord) == 0 ||
        u16ParentSequence == 0)
        return false;
    auto now = static_cast<uint16_t>(pSeen[u32Parent]);
    bool inUse = (pSeen[u32Parent] & kSeenInUse) != 0;
    // Deleting a record counts its sequence number up: a folder deleted after its files still holds them.
    return now != u16ParentSequence && (inUse || now != static_cast<uint16_t>(u16ParentSequence + 1));
}

void KNtfsFileSystem::OrphanStaleParents(const std::vector<uint32_t>& seen, const std::vector<uint16_t>& parents)
{
    const auto nodes = static_cast<uint32_t>(std::min<size_t>(parents.size(), m_NodeTable.GetCount()));
    for (uint32_t i = 0; i < nodes; ++i) {
        // Looked at first: a node checked already, or with no sequence number, is passed by without reading it.
        if (parents[i] == 0)
            continue;
        tagNtfsFileNode* node = m_NodeTable.GetNode(i);
        if (ParentIsStale(node->u32ParentId, parents[i], seen.data(), seen.size()))
            node->u32ParentId = kLostFilesNodeId;
    }
}

bool KNtfsFileSystem::CreateRootNodes(bool bFromVolume, uint64_t u64Sectors)
{
    std::string name;
    if (bFromVolume && m_pVolumeIO != nullptr) {
        name = LetterAndLabelName();
        tagDeviceGeometry geometry;
        if (name.empty() && ReadVolumeGeometry(geometry))
            u64Sectors = geometry.u64TotalSectors;
    }
    if (name.empty())
        name = TypeAndSizeName("NTFS", u64Sectors, m_u32BytesPerSector);
    return m_NodeTable.AddFixedFolders(name, kFixedNodeFieldMask, kStateLive | kStateLocalTimes,
                                       kStateVirtual | kStateLocalTimes);
}

uint32_t KNtfsFileSystem::BuildFileTree(KNodeTree* pTree)
{
    return KBuildFileTree<tagNtfsFileNode, KNtfsFileNode>().Build(m_NodeTable, pTree, this);
}

// ---- Records ----

namespace {

// The bytes a non-resident stream may hold: its data size, cut to its allocated size when a damaged data size
// runs past what the run list was made for (the allocated size counts sparse runs too).
uint64_t BoundedDataSize(const LeReader& attribute)
{
    return std::min(attribute.U64(attr::kDataSize), attribute.U64(attr::kAllocatedLength));
}

}  // namespace


bool KNtfsFileSystem::ReadNonResidentValue(LeReader attribute, uint64_t u64Max, std::vector<uint8_t>& out)
{
    uint64_t size = attribute.U64(attr::kDataSize);
    StreamVector runs;
    if (size > u64Max || m_pVolumeIO == nullptr ||
        !DecodeDataRuns(RunList(attribute), m_u32SectorsPerCluster, m_s64PartitionStart, runs))
        return false;
    tagFileNode sized{};
    sized.u64Size = size;
    KOutStream stream(&sized, m_pVolumeIO);
    stream.SetBytesPerSector(m_u32BytesPerSector);
    stream.SetRuns(runs);
    try {
        out.assign(size, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    uint64_t done = 0;
    return size == 0 || (stream.Read(out.data(), size, &done) == kStreamOk && done == size);
}

bool KNtfsFileSystem::ReadAttributeList(const uint8_t* pRecord, std::vector<tagNtfsListEntry>& entries)
{
    const auto size = static_cast<int32_t>(RecordBytes());
    return ReadAttributeList(AttributeView(pRecord, size, FindAttribute(pRecord, kAttrAttributeList, 0, size)),
                             entries);
}

bool KNtfsFileSystem::ReadAttributeList(LeReader a, std::vector<tagNtfsListEntry>& entries)
{
    entries.clear();
    if (a.Empty())
        return false;
    std::vector<uint8_t> bytes;
    LeReader value;
    if (!IsNonResident(a)) {
        value = ResidentValue(a);
    } else {
        if (!ReadNonResidentValue(a, kMaxAttributeListBytes, bytes))
            return false;
        value = LeReader(bytes.data(), bytes.size());
    }
    for (uint64_t offset = 0; value.Has(offset, kListMinLength);) {
        uint16_t length = value.U16(offset + kListLength);
        if (length < kListMinLength || !value.Has(offset, length))
            break;
        LeReader e = value.Sub(offset, length);
        tagNtfsListEntry entry;
        entry.u32Type = e.U32(kListType);
        entry.u16NameLength = e.U8(kListNameLength);
        if (entry.u16NameLength != 0 && !e.Has(e.U8(kListNameOffset), 2 * uint64_t{entry.u16NameLength}))
            break;
        entry.u64LowestVcn = e.U64(kListLowestVcn);
        entry.u32Record = static_cast<uint32_t>(e.U64(kListReference) & kReferenceMask);
        entry.u16AttributeId = e.U16(kListAttributeId);
        entries.push_back(entry);
        offset += length;
    }
    return true;
}

const uint8_t* KNtfsFileSystem::LoadListedRecord(uint32_t u32Record, const uint8_t* pBase, uint32_t u32BaseRecord,
                                                 KBuffer& buffer, uint32_t& u32Loaded)
{
    if (u32Record == u32BaseRecord)
        return pBase;
    const uint32_t size = RecordBytes();
    if (u32Loaded == u32Record && buffer.GetLength() == size)
        return buffer.GetBuffer();
    u32Loaded = UINT32_MAX;
    if (buffer.GetLength() != size && buffer.Alloc(size) == nullptr)
        return nullptr;
    uint8_t* record = buffer.GetBuffer();
    if (ReadFileRecordDirect(u32Record, record) != 0 || !CheckFileRecord(record, static_cast<int32_t>(size), false))
        return nullptr;
    // A record reused by another file since is not this file's.
    if ((LeReader(record, size).U64(file_record::kBaseRecord) & kReferenceMask) != u32BaseRecord)
        return nullptr;
    u32Loaded = u32Record;
    return record;
}

uint64_t tagNtfsDataStream::UnmappedSectorsBefore(uint64_t u64Sectors) const
{
    uint64_t count = 0;
    for (const auto& [first, length] : Unmapped)
        if (first < u64Sectors)
            count += std::min(length, u64Sectors - first);
    return count;
}

namespace {

// One extent of a non-resident $DATA: the clusters from its lowest VCN on, with its header's sizes and flags.
struct DataExtent {
    uint64_t u64LowestVcn = 0;
    bool bDecoded = false;
    StreamVector Runs;
    uint64_t u64DataSize = 0;
    uint16_t u16Flags = 0;
    uint16_t u16CompressionUnit = 0;
};

uint64_t SaturatingMultiply(uint64_t a, uint64_t b)
{
    return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

// The extents of one $DATA into one run list, each at its own VCN: a cluster that no extent maps reads as zeros
// and is noted as unmapped. volumeSectors bounds the zeros (0: not known).
void PlaceExtents(std::vector<DataExtent>& extents, uint64_t spc, uint64_t bps, uint64_t volumeSectors,
                  tagNtfsDataStream& out)
{
    // Each extent lies at its own VCN. The one that starts first (VCN 0 on a sound volume) gives the sizes.
    std::stable_sort(extents.begin(), extents.end(),
                     [](const DataExtent& a, const DataExtent& b) { return a.u64LowestVcn < b.u64LowestVcn; });
    const DataExtent& head = extents.front();
    out.u64DataSize = head.u64DataSize;
    out.u16Flags = head.u16Flags;
    out.u16CompressionUnit = head.u16CompressionUnit;

    const uint64_t dataSectors = out.u64DataSize / bps + (out.u64DataSize % bps != 0 ? 1 : 0);
    // Whole compression units (16 clusters at most) cover the data: gaps are never filled beyond them.
    const uint64_t neededSectors = dataSectors + 16 * spc;
    // Zeros standing in for clusters that no extent maps stand in for clusters of this volume: never more than it
    // holds (2 TiB of 512-byte sectors when its size is not known). They are noted, so that a save counts them
    // as unreadable.
    uint64_t paddingLeft = volumeSectors != 0 ? volumeSectors : uint64_t{1} << 32;
    uint64_t have = 0;
    auto addUnmapped = [&](uint64_t sectors) {
        sectors = std::min(sectors, paddingLeft);
        if (sectors == 0)
            return;
        paddingLeft -= sectors;
        out.Unmapped.push_back({have, sectors});
        out.Runs.AddRun(tagStreamBlock::kSparse, sectors);
        have += sectors;
    };
    uint64_t nextVcn = 0;
    for (const DataExtent& e : extents) {
        // An extent that overlaps what is placed already, or whose runs cannot be read, maps nothing.
        if (!e.bDecoded || e.u64LowestVcn < nextVcn)
            continue;
        if (e.u64LowestVcn > nextVcn) {
            uint64_t gap = SaturatingMultiply(e.u64LowestVcn - nextVcn, spc);
            addUnmapped(std::min(gap, neededSectors > have ? neededSectors - have : 0));
            nextVcn = e.u64LowestVcn;
        }
        for (const tagStreamBlock& run : e.Runs)
            out.Runs.AddRun(run.u64FirstSector, run.u32SectorCount);
        const uint64_t sectors = e.Runs.GetTotalSectors();
        have += sectors;
        nextVcn = sectors / spc > UINT64_MAX - nextVcn ? UINT64_MAX : nextVcn + sectors / spc;
    }
    // Clusters missing at the end, up to the data size.
    if (have < dataSectors)
        addUnmapped(dataSectors - have);
}

}  // namespace

uint32_t KNtfsFileSystem::GatherData(const uint8_t* pBase, uint32_t u32BaseRecord, tagNtfsDataStream& out)
{
    out = tagNtfsDataStream{};
    out.u64EfsRecord = u32BaseRecord;
    const auto size = static_cast<int32_t>(RecordBytes());
    std::vector<DataExtent> extents;
    auto take = [&](LeReader a) {
        if (a.Empty() || (out.bFound && out.bResident))
            return;
        if (!IsNonResident(a)) {
            if (!out.bFound) {
                LeReader value = ResidentValue(a);
                out.bFound = true;
                out.bResident = true;
                out.Value.assign(value.Data(), value.Data() + value.Size());
            }
            return;
        }
        out.bFound = true;
        DataExtent& e = extents.emplace_back();
        e.u64LowestVcn = a.U64(attr::kFirstVcn);
        e.u64DataSize = BoundedDataSize(a);
        e.u16Flags = a.U16(attr::kFlags);
        e.u16CompressionUnit = a.U16(attr::kCompressionUnit);
        e.bDecoded = DecodeDataRuns(RunList(a), m_u32SectorsPerCluster, m_s64PartitionStart, e.Runs);
    };

    std::vector<tagNtfsListEntry> list;
    if (ReadAttributeList(pBase, list)) {
        KBuffer buffer;
        uint32_t loaded = UINT32_MAX;
        for (const tagNtfsListEntry& entry : list) {
            if (entry.u32Type == kAttrLoggedUtilityStream) {
                out.u64EfsRecord = entry.u32Record;
                continue;
            }
            if (entry.u32Type != kAttrData || entry.u16NameLength != 0)
                continue;
            const uint8_t* record = LoadListedRecord(entry.u32Record, pBase, u32BaseRecord, buffer, loaded);
            if (record == nullptr)
                continue;
            take(AttributeView(record, size, FindListedAttribute(record, size, entry)));
        }
    }
    // Without a list, or when it names no usable $DATA, the base record's own.
    if (!out.bFound)
        take(AttributeView(pBase, size, FirstUnnamedData(pBase, size)));
    if (!extents.empty())
        PlaceExtents(extents, m_u32SectorsPerCluster, m_u32BytesPerSector, m_s64VolumeTotalSector, out);
    return 0;
}

// ---- Record parsing ----

// The parts of a record's parsing: the attributes found in one walk, the attribute list when it has been read,
// and a buffer for the extension records it names.
struct KNtfsFileSystem::RecordParse {
    // What reading other records of the file needs: made only for a record that asks for it, as most do not.
    struct Listed {
        std::vector<tagNtfsListEntry> list;
        bool bListRead = false;
        KBuffer buffer;
        uint32_t u32Loaded = UINT32_MAX;
        std::vector<uint8_t> names[2];
    };

    const uint8_t* pRecord;
    uint32_t u32Record;
    int32_t nSize;
    const ListingAttributes& found;
    std::unique_ptr<Listed> listed;

    Listed& Others()
    {
        if (listed == nullptr)
            listed = std::make_unique<Listed>();
        return *listed;
    }
};

const std::vector<tagNtfsListEntry>& KNtfsFileSystem::ParsedList(RecordParse& p)
{
    RecordParse::Listed& others = p.Others();
    if (!others.bListRead)
        ReadAttributeList(AttributeView(p.pRecord, p.nSize, p.found.attributeList), others.list);
    others.bListRead = true;
    return others.list;
}

LeReader KNtfsFileSystem::ChooseListedName(RecordParse& p)
{
    LeReader name = FileNameValue(AttributeView(p.pRecord, p.nSize, p.found.fileName[0]));
    LeReader second = FileNameValue(AttributeView(p.pRecord, p.nSize, p.found.fileName[1]));
    if (name.Empty()) {
        // The names live in extension records, named by the attribute list.
        size_t found = 0;
        for (const tagNtfsListEntry& entry : ParsedList(p)) {
            if (entry.u32Type != kAttrFileName)
                continue;
            const uint8_t* holder = LoadListedRecord(entry.u32Record, p.pRecord, p.u32Record, p.Others().buffer,
                                                     p.Others().u32Loaded);
            LeReader value = holder == nullptr ? LeReader()
                                               : FileNameValue(AttributeView(holder, p.nSize,
                                                                             FindListedAttribute(holder, p.nSize, entry)));
            if (value.Empty())
                continue;
            // Copied out: the next entry may read another record into the same buffer.
            p.Others().names[found].assign(value.Data(), value.Data() + value.Size());
            if (++found == 2)
                break;
        }
        const std::vector<uint8_t>* names = p.Others().names;
        name = LeReader(names[0].data(), names[0].size());
        second = LeReader(names[1].data(), names[1].size());
    }
    if (!name.Empty() && !second.Empty() && second.U8(file_name::kNamespace) == kFnNamespaceWin32)
        return second;
    return name;
}

void KNtfsFileSystem::AddDataSize(RecordParse& p, tagNtfsFileNode* pNode)
{
    // The data's first extent: through the list when there is one, else (or when the list names none that can be
    // read) the base record's own.
    LeReader data;
    if (p.found.attributeList != nullptr) {
        for (const tagNtfsListEntry& entry : ParsedList(p)) {
            if (entry.u32Type != kAttrData || entry.u16NameLength != 0 || entry.u64LowestVcn != 0)
                continue;
            const uint8_t* holder = LoadListedRecord(entry.u32Record, p.pRecord, p.u32Record, p.Others().buffer,
                                                     p.Others().u32Loaded);
            if (holder != nullptr) {
                data = AttributeView(holder, p.nSize, FindListedAttribute(holder, p.nSize, entry));
                break;
            }
        }
    }
    if (data.Empty())
        data = AttributeView(p.pRecord, p.nSize, p.found.unnamedData);
    if (data.Empty())
        return;
    const uint16_t dataFlags = data.U16(attr::kFlags);
    if ((dataFlags & attr::kEncrypted) != 0)
        pNode->u16Attributes |= kAttrEncrypted;
    if ((dataFlags & attr::kCompressed) != 0)
        pNode->u16Attributes |= kAttrCompressed;
    if (!IsNonResident(data)) {
        pNode->u64Size += data.U32(attr::kValueLength);
        pNode->u16Attributes &= static_cast<uint16_t>(~kAttrCompressed);
        return;
    }
    if (data.U16(attr::kRunListOffset) == 0)
        return;
    const uint64_t dataSize = data.U64(attr::kDataSize);
    const uint64_t initialised = data.U64(attr::kInitializedSize);
    pNode->u64Size += BoundedDataSize(data);
    if (initialised != dataSize)
        DebugTrace("Line:%d size=%lld,%lld\n", __LINE__, static_cast<long long>(initialised),
                   static_cast<long long>(dataSize));
}

namespace {

// The node's fields that the chosen $FILE_NAME gives, then the times and attributes of $STANDARD_INFORMATION
// where the record has one.
void FillFromNames(const LeReader& name, const LeReader& info, uint32_t u32Record, tagNtfsFileNode* pNode)
{
    pNode->u8State = kStateLive | kStateLocalTimes;
    pNode->u32ParentId = static_cast<uint32_t>(name.U64(file_name::kParent));
    pNode->u32Id = u32Record;
    pNode->u64Created = name.U64(file_name::kCreated);
    pNode->u64Modified = name.U64(file_name::kModified);
    pNode->u64Size = 0;
    pNode->u16Attributes = static_cast<uint16_t>(name.U32(file_name::kFlags));
    pNode->u16FieldMask = kNtfsFieldMask;
    if (!info.Empty() && !IsNonResident(info)) {
        LeReader value = ResidentValue(info);
        if (value.Has(0, kSiMinLength)) {
            pNode->u64Created = value.U64(kSiCreated);
            pNode->u64Modified = value.U64(kSiModified);
            pNode->u16Attributes = value.U16(kSiAttributes);
        }
    }
    const uint32_t flags = name.U32(file_name::kFlags);
    if ((flags & kFnDirectory) != 0)
        pNode->u16Attributes |= kAttrDirectory;
    if ((flags & kAttrEncrypted) != 0)
        pNode->u16Attributes |= kAttrEncrypted;
    if ((flags & kAttrCompressed) != 0)
        pNode->u16Attributes |= kAttrCompressed;
}

// Local times (zoneOffsetSeconds east of UTC, read once by the caller), and the attribute bits that cannot stand
// together: encrypted data is not compressed, a folder is neither.
void FinishNode(tagNtfsFileNode* pNode, int64_t zoneOffsetSeconds)
{
    // Local time is UTC moved by the offset: the reverse of taking a local time back to UTC.
    pNode->u64Created = plat::LocalFileTimeToFileTime(pNode->u64Created, -zoneOffsetSeconds);
    pNode->u64Modified = plat::LocalFileTimeToFileTime(pNode->u64Modified, -zoneOffsetSeconds);
    if ((pNode->u16Attributes & kAttrEncrypted) != 0)
        pNode->u16Attributes &= static_cast<uint16_t>(~kAttrCompressed);
    if ((pNode->u16Attributes & kAttrDirectory) != 0)
        pNode->u16Attributes &= static_cast<uint16_t>(~(kAttrCompressed | kAttrEncrypted));
}

}  // namespace

bool KNtfsFileSystem::ParseFileRecord(const uint8_t* pRecord, uint32_t u32Record, std::string& strName,
                                      tagNtfsFileNode* pNode, uint16_t* pParentSequence)
{
    if (pRecord == nullptr || !IsGeometrySound())
        return false;
    return ParseRecord(pRecord, u32Record, FindListingAttributes(pRecord, static_cast<int32_t>(RecordBytes())),
                       strName, pNode, pParentSequence, plat::CurrentZoneOffsetSeconds());
}

bool KNtfsFileSystem::ParseRecord(const uint8_t* pRecord, uint32_t u32Record, const ListingAttributes& found,
                                  std::string& strName, tagNtfsFileNode* pNode, uint16_t* pParentSequence,
                                  int64_t zoneOffsetSeconds)
{
    if (pRecord == nullptr || pNode == nullptr || !IsGeometrySound())
        return false;
    RecordParse p{pRecord, u32Record, static_cast<int32_t>(RecordBytes()), found, nullptr};
    const LeReader name = ChooseListedName(p);
    if (name.Empty())
        return false;
    *pNode = tagNtfsFileNode{};
    UnicodeToString(name.Bytes(file_name::kName, 0), name.U8(file_name::kNameLength), strName);
    if (pParentSequence != nullptr)
        *pParentSequence = static_cast<uint16_t>(name.U64(file_name::kParent) >> 48);
    FillFromNames(name, AttributeView(pRecord, p.nSize, p.found.standardInformation), u32Record, pNode);
    if ((LeReader(pRecord, static_cast<uint64_t>(p.nSize)).U16(file_record::kFlags) & file_record::kInUse) == 0)
        pNode->u8State |= kStateDeleted | kStateLive;
    if ((pNode->u16Attributes & kAttrDirectory) == 0)
        AddDataSize(p, pNode);
    FinishNode(pNode, zoneOffsetSeconds);
    return true;
}
