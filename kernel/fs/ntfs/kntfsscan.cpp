// The full scan of NTFS. Every sector of the volume is looked at for an NTFS boot sector, a FILE record
// and an INDX block; boot sectors and stray $MFT records become candidates, records and index entries become keys;
// at the end the keys score the candidates and rebuild partitions that nothing else names any more.
//
// The scan buffer is shared with the other readers and is never written: a record that needs its fixups is copied
// first (into one buffer kept for the pass), and a record that runs past the buffer's end is gathered in the carry
// buffer from the next one. The tests on every sector read fixed offsets before anything else.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "kernel/base/debugtrace.h"
#include "kernel/fs/ntfs/kntfsscan.h"
#include "kernel/base/lebytes.h"
#include "kernel/base/namehelpers.h"
#include "kernel/fs/ntfs/ntfsattribute.h"
#include "kernel/base/ntfslayout.h"
#include "kernel/base/ntfsrecord.h"
#include "kernel/volume/volumelabel.h"
#include "platform/win32error.h"

using namespace ntfs;

namespace {

constexpr uint32_t kBootSectorBytes = 512;
constexpr uint16_t kCandidateRecordSize = tagNtfsFsInfo::kRecordSize;
constexpr uint32_t kBootScore = 1000;
constexpr uint32_t kInferredScore = 500;
constexpr uint32_t kFolderScore = 10;
constexpr uint32_t kFileScore = 1;
constexpr uint16_t kInferredSectorsPerIndex = 8;
// Rebuilt partitions assume 1 KiB records on 512-byte sectors.
constexpr uint32_t kRebuiltSectorsPerRecord = 2;
constexpr uint16_t kRebuiltSectorsPerIndex = 8;
// A candidate from a boot sector whose record size the boot sector cannot tell gets this many.
constexpr uint16_t kDefaultSectorsPerRecord = 8;
// A rebuilt partition ends at the next candidate only when that one starts this far after it.
constexpr uint64_t kMinSizeBeforeNext = 0x200000;
// The records that a $MFTMirr holds copies of.
constexpr uint64_t kMirrorRecords = 4;
// Index blocks with a VCN from here on are not taken for real.
constexpr int64_t kMaxIndexVcn = 10001;
// An index entry this short has no file name (the closing entry).
constexpr uint64_t kMinIndexEntry = 84;
// Numbering orphans: how far ahead to look, and the sector distance that breaks a run.
constexpr size_t kLookAhead = 100;
constexpr int64_t kMaxNumberingDistance = 0x5000;
constexpr uint64_t kReferenceMask = 0x0000FFFFFFFFFFFFULL;
constexpr size_t kMaxLabelBytes = 127;
// End tells its progress client that it is alive this often (keys or candidates).
constexpr size_t kProgressStride = 65536;
constexpr uint32_t kMagicFile = 0x454C4946;  // "FILE"
constexpr uint32_t kMagicIndx = 0x58444E49;  // "INDX"

// The names that index entries of records 0 to 8 must carry.
constexpr const char* kSystemNames[] = {"$MFT",    "$MFTMirr", "$LogFile", "$Volume", "$AttrDef",
                                        ".",       "$Bitmap",  "$Boot",    "$BadClus"};

uint64_t CeilDiv(uint64_t a, uint64_t b)
{
    return a / b + (a % b != 0 ? 1 : 0);
}

uint64_t SaturatingAdd(uint64_t a, uint64_t b)
{
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

uint64_t SaturatingMul(uint64_t a, uint64_t b)
{
    return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

uint32_t Magic(const uint8_t* p)
{
    return GetLE32(p);
}

// The sum of the name's UTF-16 units c(j) times 5 to the power j, wrapping.
uint64_t NameHash(const uint8_t* name, uint32_t units)
{
    uint64_t hash = 0;
    uint64_t power = 1;
    for (uint32_t j = 0; j < units; ++j) {
        hash += uint64_t{GetLE16(name + 2 * j)} * power;
        power *= 5;
    }
    return hash;
}

// The UTF-16 name equals the ASCII text without regard to case (in the ASCII sense).
bool NameIs(const uint8_t* name, uint32_t units, const char* text)
{
    const size_t length = std::strlen(text);
    if (units != length)
        return false;
    for (size_t j = 0; j < length; ++j) {
        uint16_t c = GetLE16(name + 2 * j);
        if (c >= 0x80)
            return false;
        auto lower = [](unsigned v) { return v >= 'A' && v <= 'Z' ? v + ('a' - 'A') : v; };
        if (lower(c) != lower(static_cast<unsigned char>(text[j])))
            return false;
    }
    return true;
}

// The fields a FILE record and an index entry share: from a $FILE_NAME value (whose name the caller has checked).
void KeyFromFileName(const LeReader& fn, tagNtfsFileRecord& key)
{
    const uint32_t units = fn.U8(file_name::kNameLength);
    const uint32_t flags = fn.U32(file_name::kFlags);
    const bool folder = (flags & file_name::kFlagDirectory) != 0;
    key.u64NameHash = NameHash(fn.Bytes(file_name::kName, 2 * uint64_t{units}), units);
    key.u64Created = fn.U64(file_name::kCreated);
    key.u64Modified = folder ? key.u64Created : fn.U64(file_name::kModified);
    key.u64Size = fn.U64(file_name::kDataSize);
    key.u64ParentRecord = fn.U64(file_name::kParent) & kReferenceMask;
    key.u32Attributes = (flags & 0xFFFF) | (folder ? kAttrDirectory : 0u);
}

void InitCandidate(tagNtfsFsInfo& candidate)
{
    candidate = tagNtfsFsInfo{};
    candidate.u16RecordSize = kCandidateRecordSize;
    candidate.nFsCode = kFsNtfs;
}

}  // namespace

// ---- Sector lookups over a run list ----

KSectorRunSet::KSectorRunSet(const StreamVector& runs)
{
    for (const tagStreamBlock& run : runs)
        if (!run.IsSparse() && run.u32SectorCount != 0)
            m_Runs.push_back({run.u64FirstSector, SaturatingAdd(run.u64FirstSector, run.u32SectorCount), 0});
    std::sort(m_Runs.begin(), m_Runs.end(), [](const Run& a, const Run& b) { return a.u64First < b.u64First; });
    uint64_t reach = 0;
    for (Run& run : m_Runs) {
        reach = std::max(reach, run.u64End);
        run.u64ReachEnd = reach;
    }
}

bool KSectorRunSet::Holds(uint64_t u64Sector) const
{
    auto it = std::upper_bound(m_Runs.begin(), m_Runs.end(), u64Sector,
                               [](uint64_t s, const Run& run) { return s < run.u64First; });
    return it != m_Runs.begin() && u64Sector < std::prev(it)->u64ReachEnd;
}

// ---- The pass ----

KNtfsScan::KNtfsScan(std::vector<tagNtfsFsInfo>& candidates, IProgress_Server& progress)
    : m_NtfsFsInfoArray(candidates), m_Progress(progress)
{
}

void KNtfsScan::Attach(IVolumeIO* pVolume, uint32_t u32BytesPerSector, uint64_t u64TotalSectors)
{
    AttachVolume(pVolume, u32BytesPerSector, u64TotalSectors);
}

void KNtfsScan::FreeScanState()
{
    std::vector<tagNtfsFileRecord>().swap(m_NtfsFileRecord);
    m_NtfsFileRecordFromIndex.Clear();
    m_CandidateSectors.Clear();
    m_u64IndexWalkedEnd = 0;
    m_CarryBuffer.Free();
    m_ScanRecord.Free();
    m_u32CarryBytes = 0;
    m_u32CarryLength = 0;
}

uint32_t KNtfsScan::Begin()
{
    if (m_pVolumeIO == nullptr || m_u32BytesPerSector == 0)
        return win32::kNoVolume;
    m_NtfsFsInfoArray.clear();
    FreeScanState();
    return 0;
}

uint32_t KNtfsScan::Scan(tagScanCounters* pCounters, uint64_t u64FirstSector, const uint8_t* pData,
                         uint32_t u32SectorCount)
{
    const uint32_t bps = m_u32BytesPerSector;
    if (m_pVolumeIO == nullptr || bps == 0)
        return win32::kScanNoVolume;
    if (pData == nullptr)
        return 0;
    tagScanCounters unused;
    tagScanCounters& counters = pCounters != nullptr ? *pCounters : unused;
    for (uint32_t i = 0; i < u32SectorCount; ++i) {
        const uint8_t* sector = pData + uint64_t{i} * bps;
        const uint64_t s = u64FirstSector + i;
        if (m_u32CarryBytes < m_u32CarryLength) {
            const uint32_t take = std::min(bps, m_u32CarryLength - m_u32CarryBytes);
            std::memcpy(m_CarryBuffer.GetBuffer() + m_u32CarryBytes, sector, take);
            m_u32CarryBytes += take;
            if (m_u32CarryBytes == m_u32CarryLength)
                FinishCarry(s - (m_u32CarryLength - take) / bps);
        }
        // The bytes from this sector to the buffer's end (as many as any record can need).
        const uint64_t left = uint64_t{u32SectorCount - i} * bps;
        const auto size = static_cast<uint32_t>(std::min<uint64_t>(left, kMaxIndexBlockBytes));
        if (size < kBootSectorBytes)
            continue;
        if (std::memcmp(sector + boot::kOemName, "NTFS    ", 8) == 0) {
            tagNtfsFsInfo candidate;
            // With the candidates full, a boot sector is only counted: its $MFT is not read.
            if (m_NtfsFsInfoArray.size() >= kMaxScanCandidates && IsScanBootSector(sector)) {
                ++counters.u32NtfsBootSectors;
                continue;
            }
            if (CheckBootSectorForScan(s, sector, &candidate)) {
                ++counters.u32NtfsBootSectors;
                candidate.u32Score += kBootScore;
                SetCandidateLabel(candidate, candidate.u64MftSector, candidate.u64MftMirrSector);
                AddScanCandidate(std::move(candidate));
                continue;
            }
        }
        const uint32_t magic = Magic(sector);
        if (magic == kMagicFile && CheckFileRecord(const_cast<uint8_t*>(sector), static_cast<int32_t>(size), true)) {
            // Check-only never writes: the shared buffer stays as it is.
            ++counters.u32NtfsFileRecords;
            const uint32_t length = GetLE32(sector + file_record::kAllocatedSize);
            if (left < length)
                StartCarry(sector, length);
            else
                OnWholeRecord(s, sector, length, false);
        } else if (magic == kMagicIndx && s >= m_u64IndexWalkedEnd && CheckIndexRecordOnly(sector, size)) {
            // The block's own sectors are not taken for blocks again: each entry is keyed once.
            const uint32_t length = GetLE32(sector + index_block::kAllocatedSize) + index_block::kNodeHeader;
            m_u64IndexWalkedEnd = s + CeilDiv(length, bps);
            if (left < length)
                StartCarry(sector, length);
            else
                OnWholeRecord(s, sector, length, true);
        }
    }
    return 0;
}

void KNtfsScan::StartCarry(const uint8_t* pSector, uint32_t u32Length)
{
    m_u32CarryBytes = 0;
    m_u32CarryLength = 0;
    if (m_CarryBuffer.GetLength() < kMaxIndexBlockBytes && m_CarryBuffer.Alloc(kMaxIndexBlockBytes) == nullptr)
        return;   // the record is dropped
    std::memcpy(m_CarryBuffer.GetBuffer(), pSector, m_u32BytesPerSector);
    m_u32CarryBytes = m_u32BytesPerSector;
    m_u32CarryLength = u32Length;
}

void KNtfsScan::FinishCarry(uint64_t u64Sector)
{
    const uint32_t length = m_u32CarryLength;
    m_u32CarryBytes = 0;
    m_u32CarryLength = 0;
    uint8_t* record = m_CarryBuffer.GetBuffer();
    if (CheckFileRecord(record, static_cast<int32_t>(length), true)) {
        // Its fixups; a record whose attributes the full check would refuse is still keyed as far as it can be.
        ApplyFixups(record, static_cast<int32_t>(length));
        OnFoundFileRecord(u64Sector, record);
    } else if (CheckIndexRecord(record, length, true) && CheckIndexRecord(record, length, false)) {
        OnFoundIndexRecord(u64Sector, record);
    }
}

void KNtfsScan::OnWholeRecord(uint64_t u64Sector, const uint8_t* pRecord, uint32_t u32Length, bool bIndex)
{
    if (m_ScanRecord.GetLength() < kMaxIndexBlockBytes && m_ScanRecord.Alloc(kMaxIndexBlockBytes) == nullptr)
        return;
    uint8_t* copy = m_ScanRecord.GetBuffer();
    std::memcpy(copy, pRecord, u32Length);
    if (bIndex) {
        if (CheckIndexRecord(copy, u32Length, false))
            OnFoundIndexRecord(u64Sector, copy);
    } else {
        ApplyFixups(copy, static_cast<int32_t>(u32Length));
        OnFoundFileRecord(u64Sector, copy);
    }
}

bool KNtfsScan::AddScanCandidate(tagNtfsFsInfo&& candidate)
{
    if (m_NtfsFsInfoArray.size() >= kMaxScanCandidates)
        return false;
    try {
        m_NtfsFsInfoArray.push_back(std::move(candidate));
        const tagNtfsFsInfo& added = m_NtfsFsInfoArray.back();
        m_CandidateSectors.Add(added.Runs);
        // Its mirror's copies of records 0 to 3 are no $MFT of their own either: taken for one, they would take a
        // candidate's place until the end of the pass drops them.
        if (added.u64MftMirrSector != kUnknownSector && added.u16SectorsPerRecord != 0) {
            StreamVector mirror;
            mirror.AddRun(added.u64MftMirrSector, kMirrorRecords * uint64_t{added.u16SectorsPerRecord});
            m_CandidateSectors.Add(mirror);
        }
    } catch (const std::bad_alloc&) {
        // Kept all the same; records in its runs may give it again as a candidate inferred from its $MFT.
    }
    return true;
}

void KNtfsScan::SetCandidateLabel(tagNtfsFsInfo& candidate, uint64_t u64MftSector, uint64_t u64MirrorSector)
{
    std::string label;
    if (!GetNtfsVolumeLabel(m_pVolumeIO, u64MftSector, label) &&
        (u64MirrorSector == kUnknownSector || !GetNtfsVolumeLabel(m_pVolumeIO, u64MirrorSector, label)))
        return;
    const size_t n = Utf8PrefixLength(label, kMaxLabelBytes);
    std::memcpy(candidate.szLabel, label.data(), n);
    candidate.szLabel[n] = 0;
}

bool KNtfsScan::IsInsideCandidate(uint64_t u64Sector) const
{
    return m_CandidateSectors.Holds(u64Sector);
}

uint64_t KNtfsScan::CandidateMirrorSector(const tagNtfsFsInfo& candidate)
{
    if (candidate.u64MftMirrSector != kUnknownSector)
        return candidate.u64MftMirrSector;
    if (candidate.Runs.empty() || candidate.u16SectorsPerRecord == 0)
        return kUnknownSector;
    // Record 1 of its $MFT is the $MFTMirr, whose data is the mirror.
    m_s64PartitionStart = candidate.u64FirstSector;
    m_u32SectorsPerCluster = candidate.u16SectorsPerCluster;
    m_u32SectorsPerRecord = candidate.u16SectorsPerRecord;
    SetMftRuns(candidate.Runs, ~0ULL);
    uint64_t mirror = kUnknownSector;
    KBuffer buffer;
    const uint32_t bytes = RecordBytes();
    if (IsGeometrySound() && buffer.Alloc(bytes) != nullptr && ReadFileRecordDirect(1, buffer.GetBuffer()) == 0 &&
        CheckFileRecord(buffer.GetBuffer(), static_cast<int32_t>(bytes), false)) {
        const uint8_t* record = buffer.GetBuffer();
        const auto size = static_cast<int32_t>(bytes);
        const LeReader fn = ChosenFileName(record, size);
        const uint32_t units = fn.U8(file_name::kNameLength);
        LeReader data = AttributeView(record, size, FindAttribute(record, kAttrData, 0, size));
        StreamVector runs;
        if (NameIs(fn.Bytes(file_name::kName, 2 * uint64_t{units}), units, "$MFTMirr") && !data.Empty() &&
            IsNonResident(data) && !IsNamed(data) &&
            DecodeDataRuns(RunList(data), m_u32SectorsPerCluster, m_s64PartitionStart, runs) && !runs.empty() &&
            !runs.front().IsSparse())
            mirror = runs.front().u64FirstSector;
    }
    m_s64PartitionStart = 0;
    SetMftRuns(StreamVector(), ~0ULL);
    return mirror;
}

void KNtfsScan::DropMirrorCandidates()
{
    std::vector<tagNtfsFsInfo>& all = m_NtfsFsInfoArray;
    std::vector<std::pair<uint64_t, size_t>> mirrors;
    for (size_t i = 0; i < all.size(); ++i) {
        const uint64_t mirror = all[i].Runs.empty() ? kUnknownSector : CandidateMirrorSector(all[i]);
        if (mirror != kUnknownSector)
            mirrors.push_back({mirror, i});
    }
    std::sort(mirrors.begin(), mirrors.end());
    // A candidate inferred from a $MFT record found where another candidate keeps its mirror is that mirror: its
    // "$MFT" holds four records and its partition start is shifted by the distance between the two copies.
    std::vector<bool> drop(all.size(), false);
    for (size_t i = 0; i < all.size(); ++i) {
        const tagNtfsFsInfo& c = all[i];
        if (c.u8FromMftRecord == 0 || c.u8ReaderByte != 0 || c.u64MftSector == kUnknownSector)
            continue;
        auto it = std::lower_bound(mirrors.begin(), mirrors.end(), std::make_pair(c.u64MftSector, size_t{0}));
        for (; it != mirrors.end() && it->first == c.u64MftSector; ++it)
            drop[i] = drop[i] || (it->second != i && !drop[it->second]);
    }
    size_t kept = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        if (drop[i])
            continue;
        if (kept != i)
            all[kept] = std::move(all[i]);
        ++kept;
    }
    all.resize(kept);
}

void KNtfsScan::AddKey(std::vector<tagNtfsFileRecord>& keys, const tagNtfsFileRecord& key)
{
    if (keys.size() >= kMaxScanKeys)
        return;
    try {
        keys.push_back(key);
    } catch (const std::bad_alloc&) {
        // The keys found so far still score the candidates.
    }
}

bool KNtfsScan::IsPlausibleRecordNumber(int64_t n) const
{
    const uint64_t limit = m_s64VolumeTotalSector != 0 ? m_s64VolumeTotalSector / kRebuiltSectorsPerRecord
                                                       : UINT32_MAX;
    return n >= 0 && static_cast<uint64_t>(n) < std::min<uint64_t>(limit, UINT32_MAX);
}

// ---- Boot sectors ----

bool KNtfsScan::IsScanBootSector(const uint8_t* pBoot)
{
    if (pBoot == nullptr || GetBootSectorFsType(pBoot, kBootSectorBytes) != kFsNtfs)
        return false;
    LeReader boot(pBoot, kBootSectorBytes);
    const uint32_t bps = boot.U16(boot::kBytesPerSector);
    return IsPowerOfTwoUpTo(boot.U8(boot::kSectorsPerCluster), 128) && IsPowerOfTwoUpTo(bps, kMaxRecordSize) &&
           bps >= kMinRecordSize;
}

bool KNtfsScan::CheckBootSectorForScan(uint64_t u64Sector, const uint8_t* pBoot, tagNtfsFsInfo* pCandidate)
{
    BootGeometry geometry;
    if (pCandidate == nullptr || !IsScanBootSector(pBoot) ||
        !ReadBootGeometry(LeReader(pBoot, kBootSectorBytes), m_u32BytesPerSector, geometry))
        return false;
    LeReader boot(pBoot, kBootSectorBytes);
    const uint32_t spc = geometry.sectorsPerCluster;
    tagNtfsFsInfo& c = *pCandidate;
    InitCandidate(c);
    c.u8ReaderByte = 1;
    c.u16SectorsPerCluster = static_cast<uint16_t>(spc);
    c.u16SectorsPerRecord = static_cast<uint16_t>(geometry.sectorsPerRecord);
    c.u16SectorsPerIndex = static_cast<uint16_t>(geometry.sectorsPerIndex);
    c.u64FirstSector = u64Sector;
    c.u64SectorCount = geometry.VolumeSectors(boot.U64(boot::kTotalSectors));
    auto at = [&](uint32_t field) {
        uint64_t offset = SaturatingMul(boot.U64(field), spc);
        uint64_t sector = SaturatingAdd(u64Sector, offset);
        return sector == UINT64_MAX ? kUnknownSector : sector;
    };
    c.u64MftSector = at(boot::kMftCluster);
    c.u64MftMirrSector = at(boot::kMftMirrCluster);

    m_s64PartitionStart = u64Sector;
    m_u32SectorsPerCluster = spc;
    m_u32SectorsPerRecord = c.u16SectorsPerRecord;
    if (c.u64MftSector == kUnknownSector || !GetMFTRange(c.u64MftSector, &c.Runs)) {
        c.u64MftSector = kUnknownSector;
        if (c.u64MftMirrSector == kUnknownSector || !GetMFTRange(c.u64MftMirrSector, &c.Runs)) {
            c.u64MftMirrSector = kUnknownSector;
            c.Runs.clear();
        }
    }
    m_s64PartitionStart = 0;
    return true;
}

// ---- FILE records ----

uint32_t KNtfsScan::RoundClusterFactor(double x)
{
    if (x > 64)
        return 128;
    if (x > 32)
        return 64;
    if (x > 16)
        return 32;
    if (x > 8)
        return 16;
    if (x > 4)
        return 8;
    if (x > 2)
        return 4;
    if (x > 1)
        return 2;
    return 1;
}

bool KNtfsScan::ParseFoundFileRecord(const uint8_t* pRecord, tagNtfsFileRecord* pKey, std::string* pName)
{
    if (pRecord == nullptr || pKey == nullptr)
        return false;
    LeReader header(pRecord, file_record::kHeaderSize);
    const uint32_t allocated = header.U32(file_record::kAllocatedSize);
    if (!IsPlausibleRecordSize(allocated))
        return false;
    const auto size = static_cast<int32_t>(allocated);
    const LeReader fn = ChosenFileName(pRecord, size);
    if (fn.Empty())
        return false;
    tagNtfsFileRecord& key = *pKey;
    key = tagNtfsFileRecord{};
    KeyFromFileName(fn, key);
    if (pName != nullptr) {
        UnicodeToString(fn.Bytes(file_name::kName, 2 * uint64_t{fn.U8(file_name::kNameLength)}),
                        fn.U8(file_name::kNameLength), *pName);
    }
    // $STANDARD_INFORMATION's times, when it has them, stand before the name's.
    LeReader info = AttributeView(pRecord, size, FindAttribute(pRecord, kAttrStandardInformation, 0, size));
    if (!info.Empty() && !IsNonResident(info)) {
        LeReader value = ResidentValue(info);
        if (value.Has(0, 16)) {
            key.u64Created = value.U64(0);
            key.u64Modified = key.IsFolder() ? key.u64Created : value.U64(8);
        }
    }
    LeReader record(pRecord, allocated);
    if (record.U16(multi_sector::kUsaOffset) > 47 && record.U16(42) == 0 &&
        IsPlausibleRecordNumber(record.U32(44)))
        key.u64OwnRecord = record.U32(44);

    // The first extent: a file's unnamed $DATA, a folder's $INDEX_ALLOCATION.
    const uint32_t type = key.IsFolder() ? kAttrIndexAllocation : kAttrData;
    LeReader a = AttributeView(pRecord, size, FindAttribute(pRecord, type, 0, size));
    if (a.Empty() || !IsNonResident(a) || (type == kAttrData && IsNamed(a)))
        return true;
    LeReader pairs = RunList(a);
    const uint8_t first = pairs.U8(0);
    const uint32_t lengthWidth = first & 0x0F;
    const uint32_t offsetWidth = first >> 4;
    if (pairs.Empty() || lengthWidth > run::kMaxFieldWidth || offsetWidth > run::kMaxFieldWidth)
        return true;
    uint64_t cluster = 0;
    pairs.Get(1 + lengthWidth, offsetWidth, cluster);
    if (key.IsFolder())
        key.u32IndexCluster = static_cast<uint32_t>(cluster);
    else
        key.u32FirstDataCluster = static_cast<uint32_t>(cluster);
    m_ScanRuns.clear();
    DecodeDataRuns(pairs, 1, 0, m_ScanRuns);
    const uint64_t clusters = m_ScanRuns.GetTotalSectors();
    if (clusters > 1) {
        const double sectors = static_cast<double>(CeilDiv(a.U64(attr::kDataSize), m_u32BytesPerSector));
        key.u32ClusterFactor = RoundClusterFactor(sectors / static_cast<double>(clusters));
    }
    return true;
}

bool KNtfsScan::OnFoundFileRecord(uint64_t u64Sector, const uint8_t* pRecord)
{
    tagNtfsFileRecord key;
    if (ParseFoundFileRecord(pRecord, &key, nullptr)) {
        key.u64Sector = u64Sector;
        AddKey(m_NtfsFileRecord, key);
    } else {
        return false;
    }
    if (IsInsideCandidate(u64Sector) || m_NtfsFsInfoArray.size() >= kMaxScanCandidates)
        return true;
    const uint32_t allocated = GetLE32(pRecord + file_record::kAllocatedSize);
    const auto size = static_cast<int32_t>(allocated);
    const LeReader fn = ChosenFileName(pRecord, size);
    const uint32_t units = fn.U8(file_name::kNameLength);
    const uint8_t* name = fn.Bytes(file_name::kName, 2 * uint64_t{units});
    const bool mirror = NameIs(name, units, "$MFTMirr");
    if (!mirror && !NameIs(name, units, "$MFT"))
        return true;

    // A $MFT (or its mirror's neighbour) that no candidate holds: the partition it belongs to.
    LeReader data = AttributeView(pRecord, size, FindAttribute(pRecord, kAttrData, 0, size));
    if (data.Empty() || !IsNonResident(data) || IsNamed(data))
        return true;
    StreamVector clusters;
    if (!DecodeDataRuns(RunList(data), 1, 0, clusters))
        return true;
    uint64_t dataSize = data.U64(attr::kDataSize);
    const uint32_t spr = allocated / m_u32BytesPerSector;
    if (spr == 0 || (mirror && u64Sector < spr))
        return true;
    const uint64_t mftSector = mirror ? u64Sector - spr : u64Sector;
    // The $MFTMirr record's data is the mirror, not the $MFT: the cluster size and the $MFT's place come from its
    // neighbour, the $MFT's own record, read in clusters.
    if (mirror) {
        m_s64PartitionStart = 0;
        m_u32SectorsPerCluster = 1;
        m_u32SectorsPerRecord = spr;
        if (!GetMFTRange(mftSector, &clusters, &dataSize))
            return true;
    }
    if (clusters.empty() || clusters.front().IsSparse())
        return true;
    const double sectors = static_cast<double>(CeilDiv(dataSize, m_u32BytesPerSector));
    const uint32_t spc = RoundClusterFactor(sectors / static_cast<double>(clusters.GetTotalSectors()));
    const uint64_t firstCluster = clusters.front().u64FirstSector;
    if (firstCluster > mftSector / spc)
        return true;
    const uint64_t start = mftSector - firstCluster * spc;
    m_s64PartitionStart = start;
    m_u32SectorsPerCluster = spc;
    m_u32SectorsPerRecord = spr;
    StreamVector runs;
    const bool found = GetMFTRange(mftSector, &runs);
    m_s64PartitionStart = 0;
    if (!found)
        return true;
    for (const tagNtfsFsInfo& c : m_NtfsFsInfoArray)
        if (c.u64FirstSector == start && c.u16SectorsPerCluster == spc && c.Runs.IsEqual(runs))
            return true;
    tagNtfsFsInfo candidate;
    InitCandidate(candidate);
    candidate.u16SectorsPerCluster = static_cast<uint16_t>(spc);
    candidate.u16SectorsPerRecord = static_cast<uint16_t>(spr);
    candidate.u16SectorsPerIndex = kInferredSectorsPerIndex;
    candidate.u64MftSector = mftSector;
    candidate.u64FirstSector = start;
    candidate.Runs = std::move(runs);
    candidate.u8FromMftRecord = 1;
    candidate.u32Score = kInferredScore;
    SetCandidateLabel(candidate, mftSector, kUnknownSector);
    AddScanCandidate(std::move(candidate));
    return true;
}

// ---- INDX blocks ----

bool KNtfsScan::CheckIndexRecordOnly(const uint8_t* pBlock, uint32_t u32Size)
{
    // Check-only reads the block and writes nothing.
    return CheckIndexRecord(const_cast<uint8_t*>(pBlock), u32Size, true);
}

bool KNtfsScan::CheckIndexRecord(uint8_t* pBlock, uint32_t u32Size, bool bCheckOnly)
{
    LeReader block(pBlock, u32Size);
    const uint8_t* magic = block.Bytes(multi_sector::kMagic, 4);
    if (magic == nullptr || Magic(magic) != kMagicIndx || !block.Has(0, index_block::kAllocatedSize + 4))
        return false;
    const uint32_t used = block.U32(index_block::kBytesInUse);
    const uint32_t allocated = block.U32(index_block::kAllocatedSize);
    if (used > allocated || static_cast<int64_t>(block.U64(index_block::kVcn)) >= kMaxIndexVcn)
        return false;
    // Whole strides, no larger than a real block can be, with the update sequence array inside the first stride
    // before its fixup word.
    const uint64_t blockSize = uint64_t{allocated} + index_block::kNodeHeader;
    if (blockSize > kMaxIndexBlockBytes || blockSize % kFixupStride != 0)
        return false;
    const uint64_t strides = blockSize / kFixupStride;
    const uint16_t usaCount = block.U16(multi_sector::kUsaCount);
    const uint16_t usaOffset = block.U16(multi_sector::kUsaOffset);
    if (usaCount != strides + 1 || usaOffset > 256 || usaOffset >= u32Size ||
        uint64_t{usaOffset} + 2 * uint64_t{usaCount} > kFixupStride - 2)
        return false;
    // Only the strides that the buffer holds are checked, so a block cut by the buffer's end passes on them.
    if (!bCheckOnly && blockSize > u32Size)
        return false;
    const uint16_t sequence = block.U16(usaOffset);
    const uint64_t present = std::min<uint64_t>(strides, u32Size / kFixupStride);
    for (uint64_t k = 0; k < present; ++k) {
        if (block.U16(k * kFixupStride + kFixupStride - 2) != sequence) {
            DebugTrace("Invalid IndexRecord.\n");
            return false;
        }
    }
    if (bCheckOnly)
        return true;
    return ApplyFixups(pBlock, static_cast<int32_t>(blockSize));
}

bool KNtfsScan::ParseIndexEntry(LeReader entry, tagNtfsFileRecord* pKey, uint64_t u64Vcn)
{
    const uint64_t length = entry.U16(index_entry::kLength);
    if (length < kMinIndexEntry || !entry.Has(0, length))
        return false;
    LeReader fn = entry.Sub(index_entry::kKey, length - index_entry::kKey);
    const uint32_t units = fn.U8(file_name::kNameLength);
    if (!fn.Has(file_name::kName, 2 * uint64_t{units}))
        return false;
    tagNtfsFileRecord& key = *pKey;
    key = tagNtfsFileRecord{};
    KeyFromFileName(fn, key);
    key.u64OwnRecord = entry.U64(index_entry::kReference) & kReferenceMask;
    key.u32IndexCluster = static_cast<uint32_t>(u64Vcn);
    key.u32FirstDataCluster = 0;
    if (key.u64OwnRecord < std::size(kSystemNames) &&
        !NameIs(fn.Bytes(file_name::kName, 2 * uint64_t{units}), units, kSystemNames[key.u64OwnRecord]))
        return false;
    return true;
}

bool KNtfsScan::OnFoundIndexRecord(uint64_t u64Sector, const uint8_t* pBlock)
{
    LeReader header(pBlock, index_block::kAllocatedSize + 4);
    const uint64_t blockSize = uint64_t{header.U32(index_block::kAllocatedSize)} + index_block::kNodeHeader;
    if (blockSize > kMaxIndexBlockBytes)
        return false;
    LeReader block(pBlock, blockSize);
    const uint64_t vcn = block.U64(index_block::kVcn);
    const uint64_t end =
        std::min<uint64_t>(uint64_t{block.U32(index_block::kBytesInUse)} + index_block::kNodeHeader, blockSize);
    uint64_t offset = uint64_t{block.U32(index_block::kEntriesOffset)} + index_block::kNodeHeader;
    // Every entry that is taken is at least kMinIndexEntry bytes long, so the walk ends.
    while (offset < end) {
        LeReader entry = block.Sub(offset, end - offset);
        const uint16_t length = entry.U16(index_entry::kLength);
        if (length == 0)
            break;
        tagNtfsFileRecord key;
        if (!ParseIndexEntry(entry, &key, vcn))
            break;
        // Beyond the bounds the entries are no longer kept; those kept still number records.
        if (!m_NtfsFileRecordFromIndex.Add(key, u64Sector))
            break;
        offset += length;
    }
    return true;
}

// ---- The end of the pass ----

uint32_t KNtfsScan::End()
{
    DebugTrace("NtfsFileRecord Count:%lu\nNtfsFileRecordFromIndex Count:%lu\n",
               static_cast<unsigned long>(m_NtfsFileRecord.size()),
               static_cast<unsigned long>(m_NtfsFileRecordFromIndex.size()));
    DebugTrace("Begin-KNtfsScan::End\n");
    m_Progress.SetMaxValue(1);
    m_Progress.SetValue(0);
    PrepareCandidates();
    m_NtfsFileRecordFromIndex.Sort();
    m_Progress.SetValue(0);
    std::vector<uint32_t> orphans;
    std::vector<uint32_t> entries;
    CreditKeys(orphans, entries);
    DebugTrace("NtfsFileRecord Count:%lu\nNtfsFileRecordFromIndex Count:%lu\n",
               static_cast<unsigned long>(m_NtfsFileRecord.size()),
               static_cast<unsigned long>(m_NtfsFileRecordFromIndex.size()));
    DebugTrace("NtfsFileRecord Index Count:%lu\nNtfsFileRecordFromIndex Index Count:%lu\n",
               static_cast<unsigned long>(orphans.size()), static_cast<unsigned long>(entries.size()));
    RegroupFileRecord(orphans);
    m_Progress.SetValue(0);
    if (!entries.empty())
        RebuildPartitions(orphans, entries);
    OrderCandidates();
    SizeCandidates();
    // Candidates that no record was credited to are no partitions.
    std::vector<tagNtfsFsInfo>& all = m_NtfsFsInfoArray;
    all.erase(std::remove_if(all.begin(), all.end(),
                             [](const tagNtfsFsInfo& c) {
                                 return c.u32FilesMatched == 0 && c.u32FoldersMatched == 0;
                             }),
              all.end());
    FreeScanState();
    DebugTrace("End-KNtfsScan::End\n");
    return 0;
}

void KNtfsScan::PrepareCandidates()
{
    for (tagNtfsFsInfo& c : m_NtfsFsInfoArray)
        if (c.u16SectorsPerRecord == 0)
            c.u16SectorsPerRecord = kDefaultSectorsPerRecord;
    try {
        DropMirrorCandidates();
    } catch (const std::bad_alloc&) {
        // Every candidate is kept.
    }
}

void KNtfsScan::CreditKey(const tagNtfsFileRecord& key, tagNtfsFsInfo& candidate) const
{
    if (key.IsFolder()) {
        ++candidate.u32FoldersMatched;
        candidate.u32Score += kFolderScore;
    } else {
        ++candidate.u32FilesMatched;
        candidate.u32Score += kFileScore;
    }
    const uint64_t clusterBytes = uint64_t{candidate.u16SectorsPerCluster} * m_u32BytesPerSector;
    if (clusterBytes != 0) {
        uint64_t end = SaturatingAdd(key.u32FirstDataCluster, CeilDiv(key.u64Size, clusterBytes));
        candidate.u64HighestCluster = std::max(candidate.u64HighestCluster, end);
    }
}

void KNtfsScan::CreditKeys(std::vector<uint32_t>& orphans, std::vector<uint32_t>& entries)
{
    std::vector<tagNtfsFileRecord>& keys = m_NtfsFileRecord;
    KNtfsIndexKeys& index = m_NtfsFileRecordFromIndex;
    try {
        // Each record is credited to every candidate whose $MFT runs hold it, found through one index of them all.
        std::vector<const StreamVector*> lists;
        lists.reserve(m_NtfsFsInfoArray.size());
        for (const tagNtfsFsInfo& c : m_NtfsFsInfoArray)
            lists.push_back(&c.Runs);
        const KSectorOwnerIndex owners(lists);
        for (size_t k = 0; k < keys.size(); ++k) {
            if (k % kProgressStride == 0)
                m_Progress.SetValue(0);
            tagNtfsFileRecord& key = keys[k];
            bool held = false;
            owners.ForEachOwner(key.u64Sector, [&](uint32_t c) {
                held = true;
                CreditKey(key, m_NtfsFsInfoArray[c]);
            });
            if (held)
                continue;
            // A record that no candidate holds, and the index entry that names it, if any.
            orphans.push_back(static_cast<uint32_t>(k));
            const size_t at = index.Find(key);
            if (at != KNtfsIndexKeys::kNone) {
                const uint64_t own = index.OwnRecord(at);
                if (!key.HasOwnRecord() && own != tagNtfsFileRecord::kUnknownRecord &&
                    IsPlausibleRecordNumber(static_cast<int64_t>(own)))
                    key.u64OwnRecord = own;
                entries.push_back(static_cast<uint32_t>(at));
            }
        }
    } catch (const std::bad_alloc&) {
        // What was gathered so far is used.
    }
}

void KNtfsScan::OrderCandidates()
{
    // From most folders to fewest, ties by files, in the order these exchanges give.
    std::vector<tagNtfsFsInfo>& all = m_NtfsFsInfoArray;
    for (size_t i = 0; i < all.size(); ++i) {
        for (size_t j = i + 1; j < all.size(); ++j) {
            if (all[i].u32FoldersMatched < all[j].u32FoldersMatched ||
                (all[i].u32FoldersMatched == all[j].u32FoldersMatched &&
                 all[i].u32FilesMatched < all[j].u32FilesMatched))
                std::swap(all[i], all[j]);
        }
        if (i % 64 == 0)
            m_Progress.SetValue(0);
    }
}

void KNtfsScan::SizeCandidates()
{
    // A candidate that does not fit the volume, or has no size, is sized from its files, else to the volume's end.
    const uint64_t total = m_s64VolumeTotalSector;
    for (tagNtfsFsInfo& c : m_NtfsFsInfoArray) {
        if (c.u64SectorCount != 0 && c.u64FirstSector <= total && c.u64SectorCount <= total - c.u64FirstSector)
            continue;
        const uint64_t h = SaturatingMul(c.u64HighestCluster, c.u16SectorsPerCluster);
        if (h != 0 && c.u64FirstSector <= total && h <= total - c.u64FirstSector)
            c.u64SectorCount = h;
        else
            c.u64SectorCount = total > c.u64FirstSector ? total - c.u64FirstSector : 0;
    }
}

void KNtfsScan::RegroupFileRecord(const std::vector<uint32_t>& positions)
{
    std::vector<tagNtfsFileRecord>& keys = m_NtfsFileRecord;
    const size_t n = positions.size();
    auto at = [&](size_t i) -> tagNtfsFileRecord& { return keys[positions[i]]; };
    auto sector = [&](size_t i) { return static_cast<int64_t>(at(i).u64Sector); };
    auto number = [&](size_t i) { return static_cast<int64_t>(at(i).u64OwnRecord); };
    auto setNumber = [&](size_t i, int64_t v) {
        if (!IsPlausibleRecordNumber(v))
            return false;
        at(i).u64OwnRecord = static_cast<uint64_t>(v);
        return true;
    };
    constexpr size_t kNone = SIZE_MAX;

    // Pass 1: unknown numbers from the distance to a numbered neighbour.
    int count = 0;
    size_t prev = kNone;
    for (size_t i = 0; i < n; ++i) {
        if (at(i).HasOwnRecord()) {
            prev = i;
            continue;
        }
        if (prev != kNone) {
            const int64_t d = sector(i) - sector(prev);
            if (d <= kMaxNumberingDistance) {
                if (d % 2 == 0 && setNumber(i, number(prev) + d / 2)) {
                    prev = i;
                    ++count;
                }
                continue;
            }
            prev = kNone;
        }
        for (size_t j = i + 1; j < n && j < i + kLookAhead; ++j) {
            if (!at(j).HasOwnRecord())
                continue;
            if ((sector(j) - sector(i)) / 2 != static_cast<int64_t>(j - i))
                break;
            for (size_t m = j; m-- > i;) {
                const int64_t distance = sector(j) - sector(m);
                if (distance % 2 != 0 || !setNumber(m, number(j) - distance / 2))
                    break;
                ++count;
            }
            break;
        }
        prev = at(i).HasOwnRecord() ? i : kNone;
    }

    // Pass 2: numbers that break the sequence are mended from the next number that continues it.
    prev = kNone;
    for (size_t i = 0; i < n; ++i) {
        if (prev == kNone || !at(prev).HasOwnRecord()) {
            if (at(i).HasOwnRecord())
                prev = i;
            continue;
        }
        const int64_t p = number(prev);
        const bool consistent = at(i).HasOwnRecord() &&
                                (number(i) == p + (sector(i) - sector(prev)) / 2 || number(i) == p + 1);
        if (!consistent) {
            for (size_t j = i + 1; j < n && j < i + kLookAhead; ++j) {
                if (!at(j).HasOwnRecord() || number(j) != p + static_cast<int64_t>(j - i) + 1)
                    continue;
                if (IsPlausibleRecordNumber(p + static_cast<int64_t>(j - i)))
                    for (size_t m = i; m < j; ++m)
                        setNumber(m, p + static_cast<int64_t>(m - i) + 1);
                break;
            }
        }
        prev = i;
    }
    DebugTrace("Regroup FileRecord: %d\n", count);
}

bool KNtfsScan::BuildPartitionFromRecords(uint64_t u64FirstSector, int32_t nSectorsPerCluster, size_t anchor,
                                                const std::vector<uint32_t>& positions, tagNtfsFsInfo* pCandidate)
{
    if (nSectorsPerCluster < 1 || anchor >= positions.size() || pCandidate == nullptr)
        return false;
    const std::vector<tagNtfsFileRecord>& keys = m_NtfsFileRecord;
    auto at = [&](size_t i) -> const tagNtfsFileRecord& { return keys[positions[i]]; };
    tagNtfsFsInfo& c = *pCandidate;
    const uint64_t clusterBytes = uint64_t(nSectorsPerCluster) * m_u32BytesPerSector;
    uint64_t highest = 0;
    c.u32FilesMatched = 0;
    c.u32FoldersMatched = 0;
    auto take = [&](const tagNtfsFileRecord& k) {
        ++(k.IsFolder() ? c.u32FoldersMatched : c.u32FilesMatched);
        if (clusterBytes != 0)
            highest = std::max(highest, SaturatingAdd(k.u32FirstDataCluster, CeilDiv(k.u64Size, clusterBytes)));
    };
    const tagNtfsFileRecord& a = at(anchor);
    if (!a.HasOwnRecord())
        return false;
    take(a);
    // The keys on either side whose numbers follow from their distance to the last one taken.
    auto follows = [](const tagNtfsFileRecord& k, const tagNtfsFileRecord& ref) {
        if (!k.HasOwnRecord())
            return false;
        const int64_t distance = static_cast<int64_t>(k.u64Sector) - static_cast<int64_t>(ref.u64Sector);
        return static_cast<int64_t>(k.u64OwnRecord) == static_cast<int64_t>(ref.u64OwnRecord) + distance / 2;
    };
    size_t first = anchor;
    for (size_t i = anchor; i-- > 0;) {
        if (at(i).u64Sector < u64FirstSector || !follows(at(i), at(first)))
            break;
        first = i;
        take(at(i));
    }
    size_t last = anchor;
    for (size_t i = anchor + 1; i < positions.size(); ++i) {
        if (at(i).u64Sector < u64FirstSector)
            continue;
        if (!follows(at(i), at(last)))
            break;
        last = i;
        take(at(i));
    }
    if (first == last)
        return false;

    c.u64FirstSector = u64FirstSector;
    c.u16SectorsPerCluster = static_cast<uint16_t>(nSectorsPerCluster);
    c.u64HighestCluster = highest;
    c.u16SectorsPerRecord = kRebuiltSectorsPerRecord;
    c.u16SectorsPerIndex = kRebuiltSectorsPerIndex;
    c.Runs.clear();
    // Record numbers are plausible (at most half the volume's sectors), so no run below covers more than it.
    const uint64_t firstNumber = at(first).u64OwnRecord;
    if (firstNumber != 0)
        c.Runs.AddRun(tagStreamBlock::kSparse, firstNumber * kRebuiltSectorsPerRecord);
    for (size_t i = first; i <= last; ++i) {
        const tagNtfsFileRecord& k = at(i);
        const bool continues = !c.Runs.empty() && !c.Runs.back().IsSparse() &&
                               c.Runs.back().u64FirstSector + c.Runs.back().u32SectorCount == k.u64Sector;
        if (!continues && i > first && k.u64OwnRecord > at(i - 1).u64OwnRecord + 1)
            c.Runs.AddRun(tagStreamBlock::kSparse,
                          (k.u64OwnRecord - at(i - 1).u64OwnRecord - 1) * kRebuiltSectorsPerRecord);
        c.Runs.AddRun(k.u64Sector, kRebuiltSectorsPerRecord);
    }
    return true;
}

void KNtfsScan::RebuildPartitions(const std::vector<uint32_t>& orphans, const std::vector<uint32_t>& entries)
{
    const std::vector<tagNtfsFileRecord>& keys = m_NtfsFileRecord;
    const KNtfsIndexKeys& index = m_NtfsFileRecordFromIndex;
    const uint64_t total = m_s64VolumeTotalSector;
    std::vector<tagNtfsFsInfo> rebuilt;
    std::vector<KSectorRunSet> rebuiltSectors;
    try {
        // The entries by the folder they lie in (their order kept among one folder's), so that a folder finds all
        // of its entries wherever they stand in the list.
        std::vector<uint32_t> byParent(entries);
        std::stable_sort(byParent.begin(), byParent.end(),
                         [&](uint32_t x, uint32_t y) { return index.Parent(x) < index.Parent(y); });
        for (size_t p = 0; p < orphans.size(); ++p) {
            if (p % kProgressStride == 0)
                m_Progress.SetValue(0);
            const tagNtfsFileRecord& f = keys[orphans[p]];
            if (!f.IsFolder() || !f.HasOwnRecord() || f.u32IndexCluster == tagNtfsFileRecord::kNoIndexCluster ||
                f.u32ClusterFactor == 0)
                continue;
            if (std::any_of(rebuiltSectors.begin(), rebuiltSectors.end(),
                            [&](const KSectorRunSet& set) { return set.Holds(f.u64Sector); }))
                continue;
            const uint64_t folder = f.u64OwnRecord;
            auto begin = std::lower_bound(byParent.begin(), byParent.end(), folder,
                                          [&](uint32_t x, uint64_t v) { return index.Parent(x) < v; });
            auto end = std::upper_bound(begin, byParent.end(), folder,
                                        [&](uint64_t v, uint32_t x) { return v < index.Parent(x); });
            uint64_t triedSector = UINT64_MAX;
            for (auto it = begin; it != end; ++it) {
                // Only the folder's first index block places it; entries of one block give the same partition.
                const uint64_t blockSector = index.Sector(*it);
                if (!index.InFirstBlock(*it) || blockSector == triedSector)
                    continue;
                triedSector = blockSector;
                const uint64_t offset = uint64_t{f.u32IndexCluster} * f.u32ClusterFactor;
                if (offset > blockSector || f.u64Sector < blockSector - offset)
                    continue;
                const uint64_t start = blockSector - offset;
                tagNtfsFsInfo candidate;
                InitCandidate(candidate);
                if (!BuildPartitionFromRecords(start, static_cast<int32_t>(f.u32ClusterFactor), p, orphans,
                                               &candidate))
                    break;
                uint64_t next = UINT64_MAX;
                for (const tagNtfsFsInfo& c : m_NtfsFsInfoArray)
                    if (c.u64FirstSector > start)
                        next = std::min(next, c.u64FirstSector);
                candidate.u64SectorCount = next != UINT64_MAX && next - start >= kMinSizeBeforeNext ? next - start
                                           : total > start                                         ? total - start
                                                                                                   : 0;
                const bool known = std::any_of(rebuilt.begin(), rebuilt.end(), [&](const tagNtfsFsInfo& c) {
                    return c.u64FirstSector == start && c.u64SectorCount == candidate.u64SectorCount &&
                           c.Runs.IsEqual(candidate.Runs);
                });
                if (known || m_NtfsFsInfoArray.size() + rebuilt.size() >= kMaxScanCandidates)
                    continue;
                candidate.u16SectorsPerCluster = static_cast<uint16_t>(f.u32ClusterFactor);
                candidate.u32Score = candidate.u32FoldersMatched * kFolderScore + candidate.u32FilesMatched;
                rebuiltSectors.emplace_back(candidate.Runs);
                rebuilt.push_back(std::move(candidate));
            }
        }
        for (tagNtfsFsInfo& c : rebuilt)
            m_NtfsFsInfoArray.push_back(std::move(c));
    } catch (const std::bad_alloc&) {
        // The partitions rebuilt so far that made it into the list stay.
    }
}
