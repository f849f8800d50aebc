#include "kernel/fs/ntfs/kntfsfilesystem.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "kernel/base/debugtrace.h"
#include "kernel/device/ideviceio.h"
#include "kernel/fs/kbuildfiletree.h"
#include "kernel/fs/koutstream.h"
#include "kernel/base/kstoragestream.h"
#include "kernel/base/namehelpers.h"
#include "kernel/fs/ntfs/ntfsattribute.h"
#include "kernel/base/ntfslayout.h"
#include "kernel/base/ntfsrecord.h"
#include "platform/stringtable.h"
#include "platform/textconv.h"
#include "platform/timeconv.h"
#include "platform/win32error.h"

using namespace ntfs;

namespace {

// Records 0 to 11 are the file system's own and are never listed; record 5 is the root folder.
constexpr uint32_t kFirstListedRecord = 12;
constexpr uint32_t kRootFolderRecord = 5;
// The unnamed $DATA is looked for among the first few $DATA attributes of a record (it sorts first).
constexpr int32_t kMaxDataAttributes = 5;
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
    for (int32_t n = 0; n < kMaxDataAttributes; ++n) {
        const uint8_t* a = FindAttribute(record, kAttrData, n, size);
        if (a == nullptr)
            return nullptr;
        if (!IsNamed(AttributeView(record, size, a)))
            return a;
    }
    return nullptr;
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
    Reset();
}

KNtfsFileSystem::~KNtfsFileSystem()
{
    Reset();
}

void KNtfsFileSystem::Reset()
{
    m_pVolumeIO = nullptr;
    m_u32ScanParam = 0;
    m_u32BytesPerSector = 512;
    m_s64VolumeTotalSector = 0;
    m_NodeTable.Clear();
    m_u32CacheCount = 0;
    m_u32CacheFirst = 0;
    m_u32SectorsPerCluster = 1;
    m_u32SectorsPerRecord = 2;
    m_u32SectorsPerIndex = 0;
    SetMftRuns({}, ~0ULL);
    m_s64PartitionStart = 0;
    m_s64PartitionSectors = 0;
    m_NtfsFsInfoArray.clear();
    FreeScanState();
    m_RecordCache.Free();
}

// ---- The volume and the scan contract ----

void KNtfsFileSystem::OnVolumeAttached()
{
    m_u32BytesPerSector = 512;
    m_u32CacheCount = 0;
    tagDeviceGeometry geometry;
    if (ReadVolumeGeometry(geometry)) {
        m_u32BytesPerSector = geometry.u32BytesPerSector;
        m_s64VolumeTotalSector = geometry.u64TotalSectors;
    }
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

// ---- The $MFT as one stream of sectors ----

void KNtfsFileSystem::SetMftRuns(const StreamVector& runs, uint64_t u64DataSize)
{
    m_MftRuns = runs;
    m_u64MftDataSize = u64DataSize;
    m_MftRunStarts.assign(1, 0);
    m_MftRunStarts.reserve(runs.size() + 1);
    for (const tagStreamBlock& run : runs)
        m_MftRunStarts.push_back(m_MftRunStarts.back() + run.u32SectorCount);
    m_u32CacheCount = 0;
    m_u32CacheFirst = 0;
}

bool KNtfsFileSystem::IsGeometrySound() const
{
    uint64_t recordBytes = uint64_t{m_u32SectorsPerRecord} * m_u32BytesPerSector;
    return IsPowerOfTwoUpTo(m_u32BytesPerSector, kMaxRecordSize) && IsPowerOfTwoUpTo(m_u32SectorsPerCluster, 128) &&
           m_u32SectorsPerRecord != 0 && IsPlausibleRecordSize(recordBytes);
}

int64_t KNtfsFileSystem::FindMftRun(uint64_t u64StreamSector) const
{
    if (m_MftRuns.empty() || u64StreamSector >= m_MftRunStarts.back())
        return -1;
    auto it = std::upper_bound(m_MftRunStarts.begin(), m_MftRunStarts.end(), u64StreamSector);
    return static_cast<int64_t>(it - m_MftRunStarts.begin()) - 1;
}

uint32_t KNtfsFileSystem::ReadMftSectors(uint64_t u64StreamSector, uint32_t u32Count, uint8_t* pOut)
{
    while (u32Count > 0) {
        int64_t run = FindMftRun(u64StreamSector);
        if (run < 0)
            return win32::kFunctionFailed;
        const tagStreamBlock& block = m_MftRuns[static_cast<size_t>(run)];
        uint64_t inRun = u64StreamSector - m_MftRunStarts[static_cast<size_t>(run)];
        auto n = static_cast<uint32_t>(std::min<uint64_t>(u32Count, block.u32SectorCount - inRun));
        if (block.IsSparse()) {
            std::memset(pOut, 0, uint64_t{n} * m_u32BytesPerSector);
        } else if (uint32_t code = m_pVolumeIO->ReadSectors(block.u64FirstSector + inRun, pOut, n); code != 0) {
            return code;
        }
        pOut += uint64_t{n} * m_u32BytesPerSector;
        u64StreamSector += n;
        u32Count -= n;
    }
    return 0;
}

uint64_t KNtfsFileSystem::RecordToSector(uint32_t u32Record) const
{
    uint64_t stream = uint64_t{u32Record} * m_u32SectorsPerRecord;
    int64_t run = FindMftRun(stream);
    if (run < 0)
        return kUnknownSector;
    auto k = static_cast<size_t>(run);
    if (!m_MftRuns[k].IsSparse())
        return m_MftRuns[k].u64FirstSector + (stream - m_MftRunStarts[k]);
    // A record in a sparse run has no sector of its own; it is placed as if the run before went on.
    if (k == 0 || m_MftRuns[k - 1].IsSparse())
        return kUnknownSector;
    return m_MftRuns[k - 1].u64FirstSector + (stream - m_MftRunStarts[k - 1]);
}

uint32_t KNtfsFileSystem::SectorToRecord(uint64_t u64Sector) const
{
    if (m_u32SectorsPerRecord == 0)
        return UINT32_MAX;
    for (size_t k = 0; k < m_MftRuns.size(); ++k) {
        const tagStreamBlock& run = m_MftRuns[k];
        if (run.IsSparse() || u64Sector < run.u64FirstSector || u64Sector - run.u64FirstSector >= run.u32SectorCount)
            continue;
        uint64_t record = (m_MftRunStarts[k] + (u64Sector - run.u64FirstSector)) / m_u32SectorsPerRecord;
        return record < UINT32_MAX ? static_cast<uint32_t>(record) : UINT32_MAX;
    }
    return UINT32_MAX;
}

uint32_t KNtfsFileSystem::GetRecordCount() const
{
    if (m_u32SectorsPerRecord == 0 || m_MftRuns.empty())
        return 0;
    uint64_t count = m_MftRunStarts.back() / m_u32SectorsPerRecord;
    uint64_t recordBytes = RecordBytes();
    if (m_u64MftDataSize != ~0ULL && recordBytes != 0)
        count = std::min(count, m_u64MftDataSize / recordBytes);
    // The $MFT cannot hold more records than the volume has room for.
    if (m_s64VolumeTotalSector != 0)
        count = std::min(count, m_s64VolumeTotalSector / m_u32SectorsPerRecord);
    return static_cast<uint32_t>(std::min<uint64_t>(count, UINT32_MAX));
}

uint32_t KNtfsFileSystem::ReadFileRecordDirect(uint32_t u32Record, uint8_t* pOut)
{
    if (m_pVolumeIO == nullptr || !IsGeometrySound())
        return win32::kInvalidParameter;
    return ReadMftSectors(uint64_t{u32Record} * m_u32SectorsPerRecord, m_u32SectorsPerRecord, pOut);
}

uint32_t KNtfsFileSystem::ReadFileRecord(uint32_t u32Record, uint8_t* pOut)
{
    if (m_pVolumeIO == nullptr || !IsGeometrySound())
        return win32::kInvalidParameter;
    const uint32_t recordBytes = RecordBytes();
    if (u32Record >= m_u32CacheFirst && u32Record - m_u32CacheFirst < m_u32CacheCount) {
        std::memcpy(pOut, m_RecordCache.GetBuffer() + uint64_t{u32Record - m_u32CacheFirst} * recordBytes,
                    recordBytes);
        return 0;
    }
    uint64_t stream = uint64_t{u32Record} * m_u32SectorsPerRecord;
    int64_t run = FindMftRun(stream);
    if (run < 0)
        return win32::kFunctionFailed;
    const tagStreamBlock& block = m_MftRuns[static_cast<size_t>(run)];
    if (block.IsSparse()) {
        std::memset(pOut, 0, recordBytes);
        return 0;
    }
    uint64_t inRun = stream - m_MftRunStarts[static_cast<size_t>(run)];
    uint64_t wholeRecords = (block.u32SectorCount - inRun) / m_u32SectorsPerRecord;
    uint64_t recordsLeft = GetRecordCount() > u32Record ? GetRecordCount() - u32Record : 1;
    uint64_t n = std::min<uint64_t>({kCacheBytes / recordBytes, wholeRecords, recordsLeft});
    // A record that straddles the end of its run is read piece by piece, without the window.
    if (n == 0)
        return ReadFileRecordDirect(u32Record, pOut);
    if (m_RecordCache.GetLength() < kCacheBytes && m_RecordCache.Alloc(kCacheBytes) == nullptr)
        return ReadFileRecordDirect(u32Record, pOut);
    m_u32CacheFirst = u32Record;
    m_u32CacheCount = static_cast<uint32_t>(n);
    uint32_t code = m_pVolumeIO->ReadSectors(block.u64FirstSector + inRun, m_RecordCache.GetBuffer(),
                                             static_cast<uint32_t>(n * m_u32SectorsPerRecord));
    if (code != 0) {
        // One bad sector must not cost the whole window: this record alone is read again.
        m_u32CacheCount = 0;
        return ReadFileRecordDirect(u32Record, pOut);
    }
    std::memcpy(pOut, m_RecordCache.GetBuffer(), recordBytes);
    return 0;
}

// ---- Boot sector and $MFT ----

bool KNtfsFileSystem::DecodeDataRuns(const uint8_t* pPairs, uint32_t u32Length, StreamVector* pRuns)
{
    if (pRuns == nullptr)
        return false;
    pRuns->clear();
    if (pPairs == nullptr)
        return false;
    return DecodeDataRuns(LeReader(pPairs, u32Length), m_u32SectorsPerCluster, m_s64PartitionStart, *pRuns);
}

bool KNtfsFileSystem::DecodeDataRuns(LeReader pairs, uint32_t u32SectorsPerCluster, uint64_t u64PartitionStart,
                                     StreamVector& runs)
{
    runs.clear();
    // Cluster numbers beyond this cannot address a sector.
    const int64_t maxCluster = u32SectorsPerCluster != 0 ? INT64_MAX / 2 / u32SectorsPerCluster : 0;
    LeCursor cursor(pairs);
    int64_t previous = 0;
    for (bool first = true; cursor.Remaining() > 0; first = false) {
        uint8_t header = cursor.U8();
        if (header == 0)
            return true;
        uint32_t lengthWidth = header & 0x0F;
        uint32_t offsetWidth = header >> 4;
        if (lengthWidth > run::kMaxFieldWidth || offsetWidth > run::kMaxFieldWidth) {
            runs.clear();
            return false;
        }
        uint64_t length = cursor.UInt(lengthWidth);
        int64_t offset = first ? static_cast<int64_t>(cursor.UInt(offsetWidth)) : cursor.SInt(offsetWidth);
        if (!cursor.Ok()) {
            runs.clear();
            return false;
        }
        uint64_t sectors = length * u32SectorsPerCluster;
        if (offsetWidth == 0) {
            runs.AddRun(tagStreamBlock::kSparse, sectors);
            continue;
        }
        int64_t cluster = previous + offset;
        if (cluster < 0 || cluster > maxCluster) {
            runs.clear();
            return false;
        }
        previous = cluster;
        runs.AddRun(static_cast<uint64_t>(cluster) * u32SectorsPerCluster + u64PartitionStart, sectors);
    }
    return true;
}

bool KNtfsFileSystem::GetMFTRange(uint64_t s64MFTAddress, StreamVector* pRuns, uint64_t* pDataSize)
{
    if (m_pVolumeIO == nullptr || pRuns == nullptr || !IsGeometrySound())
        return false;
    if (s64MFTAddress >= m_s64VolumeTotalSector) {
        DebugTrace("KNtfsFileSystem::GetMFTRange()==FALSE<==>s64MFTAddress>=m_s64VolumeTotalSector\n");
        return false;
    }
    const auto size = static_cast<int32_t>(RecordBytes());
    KBuffer buffer;
    if (buffer.Alloc(static_cast<uint32_t>(size)) == nullptr)
        return false;
    uint8_t* record = buffer.GetBuffer();
    if (m_pVolumeIO->ReadSectors(s64MFTAddress, record, m_u32SectorsPerRecord) != 0 ||
        !CheckFileRecord(record, size, false))
        return false;
    LeReader name = FileNameValue(AttributeView(record, size, FindAttribute(record, kAttrFileName, 0, size)));
    static const uint8_t kMftName[] = {'$', 0, 'M', 0, 'F', 0, 'T', 0};
    if (name.U8(file_name::kNameLength) != 4 ||
        std::memcmp(name.Bytes(file_name::kName, sizeof kMftName), kMftName, sizeof kMftName) != 0)
        return false;
    LeReader data = AttributeView(record, size, FindAttribute(record, kAttrData, 0, size));
    if (data.Empty() || !IsNonResident(data))
        return false;
    if (pDataSize != nullptr)
        *pDataSize = data.U64(attr::kDataSize);
    return DecodeDataRuns(RunList(data), m_u32SectorsPerCluster, m_s64PartitionStart, *pRuns) && !pRuns->empty();
}

uint32_t KNtfsFileSystem::ParseBootSector(const uint8_t* pSector)
{
    if (m_pVolumeIO == nullptr)
        return win32::kInvalidParameter;
    LeReader boot(pSector, 512);
    uint32_t spc = boot.U8(boot::kSectorsPerCluster);
    // The boot sector's sector size must be the volume's: every number below counts its sectors.
    if (std::memcmp(boot.Bytes(boot::kOemName, 8), "NTFS    ", 8) != 0 || boot.U16(boot::kBytesPerSector) != 512 ||
        m_u32BytesPerSector != 512 || !IsPowerOfTwoUpTo(spc, 128))
        return win32::kInvalidParameter;
    m_u32SectorsPerCluster = spc;
    uint32_t perRecord = BootSizeInSectors(boot.U32(boot::kClustersPerRecord), spc, m_u32BytesPerSector);
    uint32_t perIndex = BootSizeInSectors(boot.U32(boot::kClustersPerIndex), spc, m_u32BytesPerSector);
    if (perRecord == 0 || perIndex == 0)
        return win32::kInvalidParameter;
    m_u32SectorsPerRecord = perRecord;
    m_u32SectorsPerIndex = perIndex;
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

void KNtfsFileSystem::ListRecords()
{
    const uint32_t count = GetRecordCount();
    const uint32_t size = RecordBytes();
    KBuffer buffer;
    if (!IsGeometrySound() || buffer.Alloc(size) == nullptr)
        return;
    uint8_t* record = buffer.GetBuffer();
    // What the parent check needs, gathered on the way: a few bytes per record, dropped when memory is short.
    std::vector<uint32_t> seen;
    std::vector<uint16_t> parents;
    bool checkParents = true;
    SetStage(kStageParseFileSystem);
    SetMaxValue(count);
    BeginProgress();
    std::string name;
    for (uint32_t r = kFirstListedRecord; r < count; ++r) {
        if (IsCanceled())
            break;
        SetValue(r);
        if (ReadFileRecord(r, record) != 0 || !CheckFileRecord(record, static_cast<int32_t>(size), false))
            continue;
        LeReader header(record, size);
        // An extension record holds attributes of its base record's file; it is not a file of its own.
        if ((header.U64(file_record::kBaseRecord) & kReferenceMask) != 0)
            continue;
        tagNtfsFileNode node{};
        uint16_t parentSequence = 0;
        bool listed = ParseFileRecord(record, r, name, &node, &parentSequence);
        if (checkParents) {
            try {
                seen.resize(r + 1, 0);
                seen[r] = kSeenRecord | header.U16(file_record::kSequence) |
                          ((header.U16(file_record::kFlags) & file_record::kInUse) != 0 ? kSeenInUse : 0);
                if (listed)
                    parents.resize(static_cast<size_t>(m_NodeTable.GetCount()) + 1, 0);
            } catch (const std::bad_alloc&) {
                checkParents = false;
                seen = {};
                parents = {};
            }
        }
        if (!listed)
            continue;
        if (node.u32ParentId == kRootFolderRecord)
            node.u32ParentId = kRootNodeId;
        tagNtfsFileNode* added = m_NodeTable.AddNamedNode(name);
        if (added == nullptr)
            continue;
        char* ownName = added->pName;
        *added = node;
        added->pName = ownName;
        if (checkParents)
            parents[static_cast<size_t>(m_NodeTable.GetCount()) - 1] = parentSequence;
    }
    if (checkParents)
        OrphanStaleParents(seen, parents);
    EndProgress();
}

void KNtfsFileSystem::OrphanStaleParents(const std::vector<uint32_t>& seen, const std::vector<uint16_t>& parents)
{
    const auto nodes = static_cast<uint32_t>(std::min<size_t>(parents.size(), m_NodeTable.GetCount()));
    for (uint32_t i = 0; i < nodes; ++i) {
        tagNtfsFileNode* node = m_NodeTable.GetNode(i);
        uint32_t parent = node->u32ParentId;
        // The root never goes away; volumes that keep no sequence numbers write 0.
        if (parent < kFirstListedRecord || parent >= seen.size() || (seen[parent] & kSeenRecord) == 0 ||
            parents[i] == 0)
            continue;
        auto now = static_cast<uint16_t>(seen[parent]);
        bool inUse = (seen[parent] & kSeenInUse) != 0;
        // Deleting a record counts its sequence number up: a folder deleted after its files still holds them.
        bool same = now == parents[i] || (!inUse && now == static_cast<uint16_t>(parents[i] + 1));
        if (!same)
            node->u32ParentId = kLostFilesNodeId;
    }
}

bool KNtfsFileSystem::CreateRootNodes(bool bFromVolume, uint64_t u64Sectors)
{
    std::string name;
    if (bFromVolume && m_pVolumeIO != nullptr) {
        std::string letter;
        if (m_pVolumeIO->GetDriveLetter(letter) == 0 && !letter.empty())
            name = letter + "\\";
        tagVolumeInfo entry;
        std::string label;
        if (m_Lookup && m_Lookup(m_pVolumeIO->GetVolumeIndex(), entry) && entry.pVolumeIO == m_pVolumeIO)
            label = entry.strLabel;
        tagDeviceGeometry geometry;
        if (!label.empty())
            name += "(" + label + ")";
        else if (m_pVolumeIO->GetGeometry(geometry) == 0)
            u64Sectors = geometry.u64TotalSectors;
    }
    if (name.empty()) {
        uint64_t bytes = u64Sectors * m_u32BytesPerSector;
        name = "(NTFS)" + FormatSize(static_cast<int64_t>(std::min<uint64_t>(bytes, INT64_MAX)));
    }
    auto addFixed = [&](const std::string& nodeName, uint8_t state, uint32_t id) {
        tagNtfsFileNode* node = m_NodeTable.AddNamedNode(nodeName);
        if (node == nullptr)
            return false;
        node->u16FieldMask = kFixedNodeFieldMask;
        node->u8State = state;
        node->u16Attributes = kAttrDirectory;
        node->u32Id = id;
        node->u32ParentId = kRootNodeId;
        return true;
    };
    return addFixed(name, kStateLive | kStateLocalTimes, kRootNodeId) &&
           addFixed(plat::LoadString(kIdsLostFiles), kStateVirtual | kStateLocalTimes, kLostFilesNodeId);
}

uint32_t KNtfsFileSystem::BuildFileTree(KNodeTree* pTree)
{
    return KBuildFileTree<tagNtfsFileNode, KNtfsFileNode>().Build(m_NodeTable, pTree, this);
}

bool KNtfsFileSystem::UnicodeToString(const uint8_t* pText, int32_t nLength, std::string& strOut)
{
    strOut = pText != nullptr && nLength > 0 ? plat::Utf16LeToUtf8(pText, static_cast<size_t>(nLength)) : "";
    if (strOut.empty() || strOut == "." || strOut == ".." || strOut.find_first_of(std::string("/\0", 2)) !=
                                                                    std::string::npos)
        strOut = MakeSafeFileName(strOut);
    return true;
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
    entries.clear();
    const auto size = static_cast<int32_t>(RecordBytes());
    LeReader a = AttributeView(pRecord, size, FindAttribute(pRecord, kAttrAttributeList, 0, size));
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

uint32_t KNtfsFileSystem::GatherData(const uint8_t* pBase, uint32_t u32BaseRecord, tagNtfsDataStream& out)
{
    out = tagNtfsDataStream{};
    out.u64EfsRecord = u32BaseRecord;
    const auto size = static_cast<int32_t>(RecordBytes());
    uint64_t nextVcn = 0;     // clusters gathered so far
    uint64_t neededSectors = 0;
    const uint64_t spc = m_u32SectorsPerCluster;
    // Zeros standing in for missing extents stand in for clusters of this volume: never more than it holds (2 TiB
    // of 512-byte sectors when its size is not known).
    uint64_t paddingLeft = m_s64VolumeTotalSector != 0 ? m_s64VolumeTotalSector : uint64_t{1} << 32;
    auto takePadding = [&paddingLeft](uint64_t sectors) {
        sectors = std::min(sectors, paddingLeft);
        paddingLeft -= sectors;
        return sectors;
    };
    auto addExtent = [&](LeReader a) {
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
        uint64_t lowest = a.U64(attr::kFirstVcn);
        if (!out.bFound) {
            if (lowest != 0)
                return;
            out.bFound = true;
            out.u64DataSize = BoundedDataSize(a);
            out.u16Flags = a.U16(attr::kFlags);
            out.u16CompressionUnit = a.U16(attr::kCompressionUnit);
            // Whole compression units (16 clusters at most) cover the data.
            uint64_t sectors = out.u64DataSize / m_u32BytesPerSector + 1;
            neededSectors = sectors + 16 * spc;
        }
        StreamVector runs;
        if (lowest < nextVcn || !DecodeDataRuns(RunList(a), m_u32SectorsPerCluster, m_s64PartitionStart, runs))
            return;
        // A missing extent leaves a gap of zeros, so that nothing after it shifts.
        if (lowest > nextVcn) {
            uint64_t have = out.Runs.GetTotalSectors();
            uint64_t gap = std::min((lowest - nextVcn) * spc, neededSectors > have ? neededSectors - have : 0);
            out.Runs.AddRun(tagStreamBlock::kSparse, takePadding(gap));
            nextVcn = lowest;
        }
        for (const tagStreamBlock& run : runs)
            out.Runs.AddRun(run.u64FirstSector, run.u32SectorCount);
        nextVcn += runs.GetTotalSectors() / spc;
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
            addExtent(AttributeView(record, size, FindListedAttribute(record, size, entry)));
        }
    }
    // Without a list, or when it names no usable $DATA, the base record's own.
    if (!out.bFound)
        addExtent(AttributeView(pBase, size, FirstUnnamedData(pBase, size)));
    // Extents missing at the end read as zeros up to the data size.
    uint64_t dataSectors = out.u64DataSize / m_u32BytesPerSector + (out.u64DataSize % m_u32BytesPerSector != 0);
    uint64_t have = out.Runs.GetTotalSectors();
    if (out.bFound && !out.bResident && have < dataSectors)
        out.Runs.AddRun(tagStreamBlock::kSparse, takePadding(dataSectors - have));
    return 0;
}

bool KNtfsFileSystem::ParseFileRecord(const uint8_t* pRecord, uint32_t u32Record, std::string& strName,
                                      tagNtfsFileNode* pNode, uint16_t* pParentSequence)
{
    if (pRecord == nullptr || pNode == nullptr || !IsGeometrySound())
        return false;
    const auto size = static_cast<int32_t>(RecordBytes());
    LeReader record(pRecord, static_cast<uint64_t>(size));
    const bool deleted = (record.U16(file_record::kFlags) & file_record::kInUse) == 0;

    // The list is read only when it is needed: for names that the base record does not hold, and for a file's
    // data.
    std::vector<tagNtfsListEntry> list;
    bool listRead = false;
    auto attributeList = [&]() -> const std::vector<tagNtfsListEntry>& {
        if (!listRead)
            ReadAttributeList(pRecord, list);
        listRead = true;
        return list;
    };
    KBuffer buffer;
    uint32_t loaded = UINT32_MAX;

    // The first $FILE_NAME, or the second when it is the Win32 name; through the attribute list when the base
    // record holds none.
    LeReader name = FileNameValue(AttributeView(pRecord, size, FindAttribute(pRecord, kAttrFileName, 0, size)));
    LeReader second = FileNameValue(AttributeView(pRecord, size, FindAttribute(pRecord, kAttrFileName, 1, size)));
    std::vector<uint8_t> listed[2];
    if (name.Empty()) {
        size_t found = 0;
        for (const tagNtfsListEntry& entry : attributeList()) {
            if (entry.u32Type != kAttrFileName)
                continue;
            const uint8_t* holder = LoadListedRecord(entry.u32Record, pRecord, u32Record, buffer, loaded);
            LeReader value = holder == nullptr ? LeReader()
                                               : FileNameValue(AttributeView(holder, size,
                                                                             FindListedAttribute(holder, size, entry)));
            if (value.Empty())
                continue;
            // Copied out: the next entry may read another record into the same buffer.
            listed[found].assign(value.Data(), value.Data() + value.Size());
            if (++found == 2)
                break;
        }
        name = LeReader(listed[0].data(), listed[0].size());
        second = LeReader(listed[1].data(), listed[1].size());
    }
    if (name.Empty())
        return false;
    if (!second.Empty() && second.U8(file_name::kNamespace) == kFnNamespaceWin32)
        name = second;

    *pNode = tagNtfsFileNode{};
    UnicodeToString(name.Bytes(file_name::kName, 0), name.U8(file_name::kNameLength), strName);
    pNode->u8State = kStateLive | kStateLocalTimes;
    pNode->u32ParentId = static_cast<uint32_t>(name.U64(file_name::kParent));
    if (pParentSequence != nullptr)
        *pParentSequence = static_cast<uint16_t>(name.U64(file_name::kParent) >> 48);
    pNode->u32Id = u32Record;
    pNode->u64RecordSector = RecordToSector(u32Record);
    pNode->u64Created = name.U64(file_name::kCreated);
    pNode->u64Modified = name.U64(file_name::kModified);
    pNode->u64Size = 0;
    pNode->u16Attributes = static_cast<uint16_t>(name.U32(file_name::kFlags));
    pNode->u16FieldMask = kNtfsFieldMask;

    LeReader info = AttributeView(pRecord, size, FindAttribute(pRecord, kAttrStandardInformation, 0, size));
    if (!info.Empty() && !IsNonResident(info)) {
        LeReader value = ResidentValue(info);
        if (value.Has(0, kSiMinLength)) {
            pNode->u64Created = value.U64(kSiCreated);
            pNode->u64Modified = value.U64(kSiModified);
            pNode->u16Attributes = value.U16(kSiAttributes);
        }
    }
    uint32_t flags = name.U32(file_name::kFlags);
    if ((flags & kFnDirectory) != 0)
        pNode->u16Attributes |= kAttrDirectory;
    if ((flags & kAttrEncrypted) != 0)
        pNode->u16Attributes |= kAttrEncrypted;
    if ((flags & kAttrCompressed) != 0)
        pNode->u16Attributes |= kAttrCompressed;
    if (deleted)
        pNode->u8State |= kStateDeleted | kStateLive;

    if ((pNode->u16Attributes & kAttrDirectory) == 0) {
        // The data's first extent: through the list when there is one, else (or when the list names none that
        // can be read) the base record's own.
        LeReader data;
        for (const tagNtfsListEntry& entry : attributeList()) {
            if (entry.u32Type != kAttrData || entry.u16NameLength != 0 || entry.u64LowestVcn != 0)
                continue;
            const uint8_t* holder = LoadListedRecord(entry.u32Record, pRecord, u32Record, buffer, loaded);
            if (holder != nullptr) {
                data = AttributeView(holder, size, FindListedAttribute(holder, size, entry));
                break;
            }
        }
        if (data.Empty())
            data = AttributeView(pRecord, size, FirstUnnamedData(pRecord, size));
        if (!data.Empty()) {
            uint16_t dataFlags = data.U16(attr::kFlags);
            if ((dataFlags & attr::kEncrypted) != 0)
                pNode->u16Attributes |= kAttrEncrypted;
            if ((dataFlags & attr::kCompressed) != 0)
                pNode->u16Attributes |= kAttrCompressed;
            if (IsNonResident(data)) {
                if (data.U16(attr::kRunListOffset) != 0) {
                    uint64_t dataSize = data.U64(attr::kDataSize);
                    uint64_t initialised = data.U64(attr::kInitializedSize);
                    pNode->u64Size += BoundedDataSize(data);
                    if (initialised != dataSize)
                        DebugTrace("Line:%d size=%lld,%lld\n", __LINE__, static_cast<long long>(initialised),
                                   static_cast<long long>(dataSize));
                }
            } else {
                pNode->u64Size += data.U32(attr::kValueLength);
                pNode->u16Attributes &= static_cast<uint16_t>(~kAttrCompressed);
            }
        }
    }
    pNode->u64Created = plat::FileTimeToLocalFileTime(pNode->u64Created);
    pNode->u64Modified = plat::FileTimeToLocalFileTime(pNode->u64Modified);
    if ((pNode->u16Attributes & kAttrEncrypted) != 0)
        pNode->u16Attributes &= static_cast<uint16_t>(~kAttrCompressed);
    if ((pNode->u16Attributes & kAttrDirectory) != 0)
        pNode->u16Attributes &= static_cast<uint16_t>(~(kAttrCompressed | kAttrEncrypted));
    return true;
}
