#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "kernel/base/debugtrace.h"
#include "kernel/base/iprogress.h"
#include "kernel/base/kbitmap.h"
#include "kernel/fs/fat/kfatfullscan.h"
#include "kernel/fs/fat/kfatinternal.h"
#include "kernel/base/namehelpers.h"
#include "kernel/volume/volumelabel.h"
#include "platform/win32error.h"

using namespace fat;
using namespace fat::detail;

namespace {

constexpr uint32_t kScoreBootSector = 1000;
constexpr uint32_t kScoreDotStart = 10;
// The largest cluster size, in sectors, of a candidate; its base-2 logarithm bounds the sizes tried for a "." start.
constexpr uint32_t kMaxClusterSectors = 128;
constexpr uint32_t kClusterSizes = 8;
// Largest sector counts of inferred candidates that become FAT12 and FAT16, and of boot sectors of those types.
constexpr uint64_t kFat12MaxSectors = 0x40000;
constexpr uint64_t kFat16MaxSectors = 0x800000;
constexpr uint32_t kMaxRootEntries = 2048;
// The most sectors a root directory area of a candidate has (2048 entries, or one cluster of 128 sectors).
constexpr uint32_t kMaxRootDirSectors = 128;
// The root area assumed before the data start of an inferred FAT12 or FAT16 candidate.
constexpr uint32_t kInferredRootSectors = 64;
// One file entry alone makes a directory sector only with a size in 1 .. this - 1.
constexpr uint64_t kLoneEntryMaxSize = 0x40000000;

void AddSaturated(uint32_t& value, uint32_t n)
{
    value = value > UINT32_MAX - n ? UINT32_MAX : value + n;
}

bool IsPowerOfTwo(uint32_t v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

uint32_t Log2(uint32_t powerOfTwo)
{
    return static_cast<uint32_t>(__builtin_ctz(powerOfTwo));
}

// The type text of a FAT boot sector begins with "FAT" at one of these two places; the quick test of every sector.
inline bool MayBeFatBootSector(const uint8_t* s)
{
    return std::memcmp(s + boot::kTypeText16, "FAT", 3) == 0 || std::memcmp(s + boot::kTypeText32, "FAT", 3) == 0;
}

// "." and a blank, then ".." and a blank in the second entry.
inline bool IsDotStart(const uint8_t* s)
{
    return s[0] == '.' && s[1] == ' ' && s[32] == '.' && s[33] == '.' && s[34] == ' ';
}

inline bool IsLongNameEntry(const uint8_t* e)
{
    return e[dir_entry::kAttributes] == dir_entry::kAttrLongName;
}

}  // namespace

// ---- scan state

void KFatFullScan::ForgetScan()
{
    m_FsInfoArray.clear();
    m_BackupPairs.clear();
    m_DirHits.clear();
    m_bHitsLowBitsOnly = false;
    ForgetScanPosition();
    m_u32InferredCount = 0;
}

void KFatFullScan::ForgetScanPosition()
{
    m_DotMatches.clear();
    m_u64LastDotSector = kNoSector;
    m_CandidateIndex.clear();
    m_BootCandidates.clear();
}

uint32_t KFatFullScan::Begin_ScanFS()
{
    if (m_pVolumeIO == nullptr || m_u32BytesPerSector == 0)
        return win32::kNoVolume;
    m_NodeTable.Clear();
    ForgetScan();
    try {
        m_DotMatches.reserve(kClusterSizes);
    } catch (const std::bad_alloc&) {
        // The first "." start tries again.
    }
    return 0;
}

bool KFatFullScan::GetFsInfoCount(uint32_t* pCount)
{
    if (pCount != nullptr)
        *pCount = static_cast<uint32_t>(m_FsInfoArray.size());
    return true;
}

bool KFatFullScan::FsInfoAt(size_t index, tagFsInfo& out) const
{
    if (index >= m_FsInfoArray.size())
        return false;
    out = m_FsInfoArray[index].Public();
    return true;
}

// ---- entry tests

bool KFatFullScan::IsValidEntryDate(const uint8_t* pEntry)
{
    using namespace dir_entry;
    const LeReader e(pEntry, kSize);
    const uint8_t attributes = e.U8(kAttributes);
    if (attributes == kAttrLongName)
        return true;
    if ((attributes & kAttrReserved) != 0)
        return false;
    auto real = [](uint16_t date, uint16_t time) {
        const uint32_t month = (date >> 5) & 0xFu;
        const uint32_t day = date & 0x1Fu;
        const uint32_t hour = time >> 11;
        const uint32_t minute = (time >> 5) & 0x3Fu;
        return month >= 1 && month <= 12 && day >= 1 && hour < 24 && minute < 60;
    };
    if (!real(e.U16(kWriteDate), e.U16(kWriteTime)))
        return false;
    const uint16_t createDate = e.U16(kCreateDate);
    const uint16_t createTime = e.U16(kCreateTime);
    return createDate == 0 || createTime == 0 || real(createDate, createTime);
}

bool KFatFullScan::LooksLikeDirSector(const uint8_t* pSector) const
{
    const uint32_t entries = m_u32BytesPerSector / dir_entry::kSize;
    uint32_t total = 0;
    uint32_t valid = 0;
    uint64_t sizes = 0;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* e = pSector + uint64_t{i} * dir_entry::kSize;
        if (e[0] == dir_entry::kEndOfDirectory)
            break;
        ++total;
        if (IsValidEntryDate(e) && IsValidDirEntryFor(e, 0)) {
            ++valid;
            if (!IsLongNameEntry(e))
                sizes += LeReader(e, dir_entry::kSize).U32(dir_entry::kFileSize);
        } else if (valid == 0) {
            break;  // the first entry must be a valid one
        }
    }
    return (valid >= 3 && valid >= total / 2) || (total == 1 && valid == 1 && sizes > 0 && sizes < kLoneEntryMaxSize);
}

void KFatFullScan::TallyDirSector(tagScanCounters& counters, tagFatFsInfo& c, const uint8_t* pEntries,
                                    uint64_t u64Count) const
{
    using namespace dir_entry;
    const uint64_t clusterBytes =
        uint64_t{std::max<uint32_t>(m_u32BytesPerSector, 1)} * std::max<uint32_t>(c.Common.u16SectorsPerCluster, 1);
    for (uint64_t i = 0; i < u64Count; ++i) {
        const uint8_t* e = pEntries + i * kSize;
        if (e[0] == kEndOfDirectory)
            break;
        if (IsLongNameEntry(e) || !IsValidEntryDate(e) || !IsValidDirEntryFor(e, 0))
            continue;
        const LeReader entry(e, kSize);
        if ((entry.U8(kAttributes) & dir_entry::kAttrDirectory) == 0) {
            AddSaturated(c.Common.u32FilesMatched, 1);
            AddSaturated(c.Common.u32Score, 1);
            AddSaturated(counters.u32FatFileEntries, 1);
        }
        const uint64_t end = EntryCluster(entry) + CeilDiv(entry.U32(kFileSize), clusterBytes);
        c.u32HighestClusterEnd = static_cast<uint32_t>(std::max<uint64_t>(c.u32HighestClusterEnd,
                                                                           std::min<uint64_t>(end, UINT32_MAX)));
    }
}

// ---- boot sectors

bool KFatFullScan::ParseCandidateBootSector(int32_t nFsCode, uint64_t u64Position, const uint8_t* pSector,
                                              tagFatFsInfo& c, bool bReadLabel) const
{
    using namespace boot;
    if (pSector == nullptr || !IsFatCode(static_cast<uint32_t>(nFsCode)) ||
        GetBootSectorFsType(pSector, 512) != nFsCode)
        return false;
    const LeReader b(pSector, 512);
    const bool fat32 = nFsCode == kFsFat32;
    const uint32_t spc = b.U8(kSectorsPerCluster);
    if (!IsPowerOfTwo(spc) || spc > (nFsCode == kFsFat12 ? 64u : kMaxClusterSectors))
        return false;
    if (b.U16(kBytesPerSector) != 512)
        return false;
    const uint32_t fats = b.U8(kFatCount);
    if (fats != 1 && fats != 2)
        return false;
    const uint64_t total = b.U16(kTotalSectors16) != 0 ? b.U16(kTotalSectors16) : b.U32(kTotalSectors32);
    if (total == 0)
        return false;
    uint32_t rootEntries = 0;
    uint32_t fatSectors = 0;
    if (!fat32) {
        rootEntries = b.U16(kRootEntries);
        if (rootEntries < 1 || rootEntries > kMaxRootEntries)
            return false;
        if (total > (nFsCode == kFsFat12 ? kFat12MaxSectors : kFat16MaxSectors))
            return false;
        fatSectors = b.U16(kSectorsPerFat16);
    } else {
        fatSectors = b.U32(kSectorsPerFat32);
        if (const uint16_t small = b.U16(kSectorsPerFat16); small != 0) {
            if (fatSectors != 0 && fatSectors != small)
                return false;
            fatSectors = small;
        }
    }
    if (fatSectors == 0)
        return false;

    c = tagFatFsInfo{};
    c.Common.nFsCode = nFsCode;
    c.Common.u16SectorsPerCluster = static_cast<uint16_t>(spc);
    c.Common.u64FirstSector = u64Position;
    c.Common.u64SectorCount = total;
    c.u32FatSectors = fatSectors;
    c.u64FirstFatSector = u64Position + b.U16(kReservedSectors);
    c.u64SecondFatSector = fats == 2 ? c.u64FirstFatSector + fatSectors : kNoSector;
    const uint64_t fatEnd = c.u64FirstFatSector + uint64_t{fats} * fatSectors;
    if (!fat32) {
        c.u64RootDirSector = fatEnd;
        c.u32RootDirSectors = static_cast<uint32_t>(CeilDiv(rootEntries * uint64_t{dir_entry::kSize}, 512));
        c.u64DataStart = c.u64RootDirSector + c.u32RootDirSectors;
    } else {
        const uint32_t rootCluster = b.U32(kRootCluster32);
        if (rootCluster < 2 || rootCluster >= total / spc)
            return false;
        c.u64DataStart = fatEnd;
        c.u32RootDirSectors = spc;
        c.u64RootDirSector = c.u64DataStart + uint64_t{rootCluster - 2} * spc;
    }
    // The volume's sector count bounds every position: none of these sums can wrap.
    const uint64_t volumeSectors = m_s64VolumeTotalSector;
    if (volumeSectors == 0 || u64Position > volumeSectors || c.u64RootDirSector > volumeSectors ||
        c.u64RootDirSector + c.u32RootDirSectors > volumeSectors || total > volumeSectors - u64Position)
        return false;
    if (!bReadLabel)
        return true;
    try {
        std::vector<uint64_t> rootSectors(c.u32RootDirSectors);
        for (uint32_t i = 0; i < c.u32RootDirSectors; ++i)
            rootSectors[i] = c.u64RootDirSector + i;
        std::string label;
        if (GetFatVolumeLabel(m_pVolumeIO, rootSectors, label) && label.size() < tagFsInfo::kLabelSize)
            std::memcpy(c.Common.szLabel, label.data(), label.size());
    } catch (const std::bad_alloc&) {
        // No label.
    }
    return true;
}

bool KFatFullScan::IsKnownBootCandidate(const tagFatFsInfo& c) const
{
    // Boot-sector candidates are found in ascending order of the sector that holds them, and start at that sector
    // or 6 sectors before it: once a candidate starts more than 6 sectors before c, no earlier one starts at c.
    for (auto it = m_BootCandidates.rbegin(); it != m_BootCandidates.rend(); ++it) {
        const tagFatFsInfo& known = m_FsInfoArray[*it];
        if (known.Common.u64FirstSector + 6 < c.Common.u64FirstSector)
            break;
        if (known.Common.u64FirstSector == c.Common.u64FirstSector &&
            known.Common.u16SectorsPerCluster == c.Common.u16SectorsPerCluster &&
            known.Common.nFsCode == c.Common.nFsCode && known.u64DataStart == c.u64DataStart &&
            known.Common.u64SectorCount == c.Common.u64SectorCount)
            return true;
    }
    return false;
}

bool KFatFullScan::AddBootCandidate(tagScanCounters& counters, const tagFatFsInfo& c)
{
    if (m_BootCandidates.size() >= kMaxBootCandidates)
        return false;
    const auto index = static_cast<uint32_t>(m_FsInfoArray.size());
    m_FsInfoArray.push_back(c);
    m_BootCandidates.push_back(index);
    IndexCandidate(index);
    tagFatFsInfo& added = m_FsInfoArray.back();
    AddSaturated(added.Common.u32Score, kScoreBootSector);

    // The root directory area, counted at once (the parser keeps it inside the volume and at most 128 sectors).
    const uint64_t bytes = uint64_t{added.u32RootDirSectors} * m_u32BytesPerSector;
    if (bytes == 0)
        return true;
    try {
        if (m_ScanReadBuffer.size() < bytes)
            m_ScanReadBuffer.resize(static_cast<size_t>(bytes));
    } catch (const std::bad_alloc&) {
        return true;
    }
    if (m_pVolumeIO->ReadSectors(added.u64RootDirSector, m_ScanReadBuffer.data(), added.u32RootDirSectors) == 0)
        TallyDirSector(counters, added,  m_ScanReadBuffer.data(),
                       uint64_t{added.u32RootDirSectors} * (m_u32BytesPerSector / dir_entry::kSize));
    return true;
}

bool KFatFullScan::ScanBootSector(tagScanCounters& counters, uint64_t p, const uint8_t* pSector)
{
    const int32_t code = GetBootSectorFsType(pSector, 512);
    // Past the cap a boot sector is only counted: its label and root directory are not read.
    const bool room = m_BootCandidates.size() < kMaxBootCandidates;
    tagFatFsInfo c;
    if (!IsFatCode(static_cast<uint32_t>(code)) || !ParseCandidateBootSector(code, p, pSector, c, room))
        return false;
    AddSaturated(counters.u32FatBootSectors, 1);
    // A FAT32 backup boot sector lies 6 sectors after the primary: the file system may start there. When the
    // primary already gave that file system, this sector is only its backup and offers no file system of its own
    // (taken where it lies, its data area would be 6 sectors off).
    tagFatFsInfo primary;
    const bool backupPlace = code == kFsFat32 && p >= 6 &&
                             ParseCandidateBootSector(kFsFat32, p - 6, pSector, primary, false);
    if (backupPlace && IsKnownBootCandidate(primary))
        return true;
    const auto direct = static_cast<uint32_t>(m_FsInfoArray.size());
    if (!AddBootCandidate(counters, c))
        return true;
    // Else the sector is either a primary or the backup of a primary that is gone: both readings are kept, and
    // the end of the scan keeps the one that the directories support better.
    if (backupPlace && m_BootCandidates.size() < kMaxBootCandidates &&
        ParseCandidateBootSector(kFsFat32, p - 6, pSector, primary) && AddBootCandidate(counters, primary))
        m_BackupPairs.push_back({direct, direct + 1});
    return true;
}

// ---- directory starts

int64_t KFatFullScan::FindCandidate(uint64_t u64DataStart, uint32_t u32SectorsPerCluster) const
{
    if (!IsPowerOfTwo(u32SectorsPerCluster) || u32SectorsPerCluster > kMaxClusterSectors ||
        u64DataStart > (UINT64_MAX >> 3))
        return -1;
    auto it = m_CandidateIndex.find((u64DataStart << 3) | Log2(u32SectorsPerCluster));
    return it == m_CandidateIndex.end() ? -1 : static_cast<int64_t>(it->second);
}

void KFatFullScan::IndexCandidate(uint32_t u32Index)
{
    const tagFatFsInfo& c = m_FsInfoArray[u32Index];
    const uint32_t spc = c.Common.u16SectorsPerCluster;
    if (!IsPowerOfTwo(spc) || spc > kMaxClusterSectors || c.u64DataStart > (UINT64_MAX >> 3))
        return;
    // The first candidate with a key keeps it.
    m_CandidateIndex.emplace((c.u64DataStart << 3) | Log2(spc), u32Index);
}

void KFatFullScan::AddHit(uint64_t p, uint32_t u32Cluster, bool bDotStart)
{
    if (m_DirHits.size() >= kMaxDirHits)
        return;
    tagFatDirHit hit;
    hit.u64Sector = p;
    hit.u32Cluster = u32Cluster;
    hit.u8IsDotStart = bDotStart ? 1 : 0;
    m_DirHits.push_back(hit);
}

void KFatFullScan::ScanDotStart(tagScanCounters& counters, uint64_t p, const uint8_t* pSector)
{
    using namespace dir_entry;
    m_u64LastDotSector = p;
    m_DotMatches.clear();
    const LeReader dot(pSector, kSize);
    const LeReader dotDot(pSector + kSize, kSize);
    const uint32_t cluster = EntryCluster(dot);
    const bool parentIsRoot = EntryCluster(dotDot) == 0;
    // Cluster 2 starts at the data start: d = p - (cluster - 2) x size. Clusters 0 and 1 give no d.
    const uint64_t clustersBefore = static_cast<uint32_t>(cluster - 2);
    bool matched = false;
    for (uint32_t k = 0; k < kClusterSizes; ++k) {
        const uint64_t before = clustersBefore << k;
        if (before > p)
            continue;
        const int64_t index = FindCandidate(p - before, 1u << k);
        if (index < 0)
            continue;
        tagFatFsInfo& c = m_FsInfoArray[static_cast<size_t>(index)];
        m_DotMatches.push_back(static_cast<uint32_t>(index));
        AddSaturated(c.Common.u32Score, kScoreDotStart);
        AddSaturated(c.Common.u32FoldersMatched, 1);
        if (parentIsRoot)
            AddSaturated(c.u32RootSubfolders, 1);
        matched = true;
    }
    if (!matched) {
        // A file system nothing knows yet: one FAT32 candidate per cluster size that puts cluster 2 inside the
        // volume. End_ScanFS keeps those that a second "." start confirms.
        for (uint32_t k = 0; k < kClusterSizes && m_u32InferredCount < kMaxInferredCandidates; ++k) {
            const uint64_t before = clustersBefore << k;
            if (before > p || p - before >= m_s64VolumeTotalSector)
                continue;
            tagFatFsInfo c;
            c.Common.nFsCode = kFsFat32;
            c.Common.u16SectorsPerCluster = static_cast<uint16_t>(1u << k);
            c.Common.u64FirstSector = p - before;
            c.Common.u64SectorCount = m_s64VolumeTotalSector - c.Common.u64FirstSector;
            c.Common.u32FoldersMatched = 1;
            c.u64DataStart = c.Common.u64FirstSector;
            c.u64RootDirSector = kNoSector;
            c.u64FirstFatSector = kNoSector;
            c.u64SecondFatSector = kNoSector;
            const auto index = static_cast<uint32_t>(m_FsInfoArray.size());
            m_FsInfoArray.push_back(c);
            ++m_u32InferredCount;
            IndexCandidate(index);
            m_DotMatches.push_back(index);
        }
    }
    AddHit(p, cluster, true);
    AddSaturated(counters.u32FatDirectoryStarts, 1);
}

// ---- the chunk

uint32_t KFatFullScan::ScanFS(tagScanCounters* pCounters, uint64_t u64FirstSector, const uint8_t* pData,
                                uint32_t u32SectorCount)
{
    if (m_pVolumeIO == nullptr || m_u32BytesPerSector == 0)
        return win32::kScanNoVolume;
    if (pData == nullptr)
        return 0;
    tagScanCounters spare;
    tagScanCounters& counters = pCounters != nullptr ? *pCounters : spare;
    const uint64_t bps = m_u32BytesPerSector;
    const uint32_t entries = m_u32BytesPerSector / dir_entry::kSize;
    // The boot-sector test reads 512 bytes of a sector and the "." test two entries.
    const bool bootTest = bps >= 512;
    const bool dotTest = entries >= 2;
    try {
        for (uint32_t i = 0; i < u32SectorCount; ++i) {
            const uint8_t* s = pData + i * bps;
            const uint64_t p = u64FirstSector + i;
            if (bootTest && MayBeFatBootSector(s) && ScanBootSector(counters, p, s))
                continue;
            if (dotTest && IsDotStart(s)) {
                ScanDotStart(counters, p, s);
            } else if (entries > 0 && s[0] != dir_entry::kEndOfDirectory && LooksLikeDirSector(s)) {
                AddHit(p, 0, false);
                AddSaturated(counters.u32FatDirectorySectors, 1);
            } else {
                continue;
            }
            // A directory sector inside the cluster that the last "." start opened counts for its candidates.
            if (m_DotMatches.empty() || p < m_u64LastDotSector)
                continue;
            const uint64_t intoCluster = p - m_u64LastDotSector;
            for (uint32_t index : m_DotMatches) {
                if (index < m_FsInfoArray.size() && m_FsInfoArray[index].Common.u16SectorsPerCluster > intoCluster)
                    TallyDirSector(counters, m_FsInfoArray[index], s, entries);
            }
        }
    } catch (const std::bad_alloc&) {
        return win32::kNotEnoughMemory;
    }
    return 0;
}

// ---- the end of the scan

uint32_t KFatFullScan::End_ScanFS()
{
    DebugTrace("Begin-KFatFullScan::End_ScanFS\n");
    ForgetScanPosition();
    DebugTrace("SetMaxValue\n");
    SetMaxValue(1);
    DebugTrace("End SetMaxValue\n");

    const uint64_t volumeSectors = m_s64VolumeTotalSector;
    const size_t found = m_FsInfoArray.size();
    // Of the two readings of one FAT32 boot sector (where it lies, and 6 sectors before as a backup), only one
    // can be the file system: one that fewer folders, or as many folders and fewer files, support is dropped.
    std::vector<bool> outread(found, false);
    for (const auto& [direct, backup] : m_BackupPairs) {
        if (direct >= found || backup >= found)
            continue;
        const tagFatFsInfo& a = m_FsInfoArray[direct];
        const tagFatFsInfo& b = m_FsInfoArray[backup];
        const auto support = [](const tagFatFsInfo& x) {
            return std::make_pair(x.Common.u32FoldersMatched, x.Common.u32FilesMatched);
        };
        if (support(a) < support(b))
            outread[direct] = true;
        else if (support(b) < support(a))
            outread[backup] = true;
    }
    m_BackupPairs.clear();
    size_t kept = 0;
    for (size_t i = 0; i < found; ++i) {
        SetValue(0);
        tagFatFsInfo& c = m_FsInfoArray[i];
        const uint64_t first = c.Common.u64FirstSector;
        const bool inferred =
            c.u64DataStart == first && first <= volumeSectors && c.Common.u64SectorCount == volumeSectors - first;
        bool keep = false;
        if (inferred) {
            // As far as the highest cluster that its entries use, when that lies inside the volume.
            const uint64_t size = uint64_t{c.Common.u16SectorsPerCluster} * c.u32HighestClusterEnd;
            if (size != 0 && size <= volumeSectors - first)
                c.Common.u64SectorCount = size;
            if (c.u32RootSubfolders > 2) {
                if (c.Common.u64SectorCount <= kFat12MaxSectors)
                    c.Common.nFsCode = kFsFat12;
                else if (c.Common.u64SectorCount <= kFat16MaxSectors)
                    c.Common.nFsCode = kFsFat16;
            }
            keep = c.Common.u32FoldersMatched >= 2;
        } else {
            keep = !outread[i] && (c.Common.u32FilesMatched != 0 || c.Common.u32FoldersMatched != 0);
        }
        if (keep) {
            if (kept != i)
                m_FsInfoArray[kept] = c;
            ++kept;
        }
    }
    if (kept < found)
        DebugTrace("KFatFullScan::End_ScanFS: %zu of %zu candidates dropped\n", found - kept, found);
    m_FsInfoArray.resize(kept);
    for (size_t i = 0; i < kept; ++i)
        SetValue(0);
    std::stable_sort(m_FsInfoArray.begin(), m_FsInfoArray.end(), [](const tagFatFsInfo& a, const tagFatFsInfo& b) {
        if (a.Common.u32FoldersMatched != b.Common.u32FoldersMatched)
            return a.Common.u32FoldersMatched > b.Common.u32FoldersMatched;
        return a.Common.u32FilesMatched > b.Common.u32FilesMatched;
    });
    DebugTrace("End-KFatFullScan::End_ScanFS\n");
    return 0;
}

// ---- the candidate listing

bool KFatFullScan::SetBootInfoFromFsInfo(const tagFatFsInfo& c)
{
    const uint32_t spc = std::max<uint32_t>(c.Common.u16SectorsPerCluster, 1);
    const uint64_t first = c.Common.u64FirstSector;
    const uint64_t count = c.Common.u64SectorCount;
    // Fields that no scan gives (a saved result can hold anything).
    if (!IsFatCode(static_cast<uint32_t>(c.Common.nFsCode)) || spc > kMaxClusterSectors ||
        c.u32RootDirSectors > kMaxRootDirSectors || count == 0 || first > UINT64_MAX - count ||
        c.u64DataStart == kNoSector)
        return false;
    m_u32FsCode = static_cast<uint32_t>(c.Common.nFsCode);
    m_u32FatSectors = c.u32FatSectors;
    m_s64FirstFatSector = c.u64FirstFatSector;
    m_s64SecondFatSector = c.u64SecondFatSector;
    m_s64RootDirSector = c.u64RootDirSector;
    m_u32RootDirSectors = c.u32RootDirSectors;
    m_s64DataStart = c.u64DataStart;
    m_u32SectorsPerCluster = spc;
    m_s64LastSector = first + count - 1;
    if (m_u32FatSectors == 0)
        m_u32ClusterLimit = static_cast<uint32_t>(std::min<uint64_t>(count / spc + 2, kFat32FirstMark));
    else
        m_u32ClusterLimit = ClusterLimitOf(uint64_t{m_u32FatSectors} * 512);
    ReadFat();
    if (m_s64RootDirSector == kNoSector) {
        // Not known (an inferred candidate): FAT32 takes the cluster before the data start, FAT12 and FAT16 the
        // sectors before it that a root directory usually fills.
        const uint64_t before = m_u32FsCode == kFsFat32 ? spc : kInferredRootSectors;
        if (m_u32FsCode == kFsFat32 && m_s64DataStart < spc) {
            m_s64RootDirSector = m_s64DataStart;
            m_u32RootDirSectors = 0;
        } else {
            m_s64RootDirSector = m_s64DataStart >= before ? m_s64DataStart - before : 0;
            m_u32RootDirSectors = static_cast<uint32_t>(m_s64DataStart - m_s64RootDirSector);
        }
    }
    return true;
}

bool KFatFullScan::AddMadeUpFolder(uint32_t u32Cluster, uint32_t& u32Counter)
{
    char name[32];
    std::snprintf(name, sizeof name, "$Root%.5u", ++u32Counter);
    tagFatFileNode* node = m_NodeTable.AddNamedNode(name);
    if (node == nullptr)
        return false;
    node->u16FieldMask = kMaskFixed;
    node->u16Attributes = kAttrDirectory;
    node->u8State = kStateFatEntry | kStateVirtual;
    node->u32Id = u32Cluster;
    node->u32FirstCluster = u32Cluster;
    node->u32ParentId = kLostFilesNodeId;
    return true;
}

bool KFatFullScan::WalkCandidateDir(uint64_t u64Sector, uint32_t u32ParentId, bool bDotStart, bool bRootSector,
                                      std::vector<uint8_t>& buffer, KBitmap& visited)
{
    const uint32_t entriesPerSector = m_u32BytesPerSector / dir_entry::kSize;
    const uint32_t spc = m_u32SectorsPerCluster;
    uint64_t sector = u64Sector;
    uint32_t sectors = bRootSector ? 1 : spc;
    uint64_t listed = 0;
    const uint32_t rounds = MaxDirClusters();
    for (uint32_t round = 0; round < rounds; ++round) {
        uint32_t cluster = 0;
        bool read = true;
        if (sector >= m_s64DataStart) {
            const uint64_t c = (sector - m_s64DataStart) / spc + 2;
            if (c >= m_u32ClusterLimit)
                return true;
            cluster = static_cast<uint32_t>(c);
            // One sector of a root cluster is read unless its whole cluster was; it does not mark the cluster.
            read = visited.GetBit(c) == 0;
            if (read && !bRootSector)
                visited.SetBit(c, true);
        }
        if (read) {
            if (m_pVolumeIO->ReadSectors(sector, buffer.data(), sectors) != 0)
                return true;
            const uint8_t* entries = buffer.data();
            const uint64_t count = uint64_t{sectors} * entriesPerSector;
            const bool dotted = !(round == 0 && bDotStart) ||
                                (count >= 2 && IsDotStart(entries));
            for (uint64_t i = 0; dotted && i < count; ++i) {
                tagFatFileNode* node = nullptr;
                if (!DecodeEntry(entries + i * dir_entry::kSize, u32ParentId, node))
                    return false;
                if (node != nullptr)
                    ++listed;
            }
        }
        if (bRootSector || listed == 0)
            return true;
        const uint32_t following = NextCluster(cluster);
        if (following == 0)
            return true;
        sector = ClusterToSector(following);
        sectors = spc;
    }
    return true;
}

uint32_t KFatFullScan::LoadCandidateFileSystem(int32_t nIndex)
{
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_FsInfoArray.size())
        return win32::kInvalidParameter;
    m_NodeTable.Clear();
    const tagFatFsInfo c = m_FsInfoArray[static_cast<size_t>(nIndex)];
    if (!SetBootInfoFromFsInfo(c))
        return win32::kInvalidParameter;
    if (m_DirHits.empty())
        return win32::kFunctionFailed;
    try {
        return ListCandidate(c);
    } catch (const std::bad_alloc&) {
        return win32::kNotEnoughMemory;
    }
}

// Where the candidate's directory hits can lie, and what each hit gives.
struct KFatFullScan::CandidateScope {
    uint64_t dataStart;
    uint32_t spc;
    uint64_t rootBegin;
    uint64_t rootEnd;
    uint32_t rootCluster;
    uint32_t clusterLimit;
    uint64_t lastSector;
    // The candidate's lowest sector: hits below it cannot belong.
    uint64_t lowest;
    bool lowBitsOnly;

    bool InRoot(uint64_t h) const { return h >= rootBegin && h < rootEnd; }
    // A hit at the start of a cluster of the candidate gives that cluster; 0 for any other.
    uint32_t ClusterAt(uint64_t h) const
    {
        if (h < dataStart || (h - dataStart) % spc != 0)
            return 0;
        const uint64_t cl = (h - dataStart) / spc + 2;
        return cl < clusterLimit ? static_cast<uint32_t>(cl) : 0;
    }
    // A hit's sector. One read back from a saved state knows its low 32 bits only: it is taken as the sector with
    // those bits at or after the candidate's lowest one (a FAT file system spans fewer than 2^32 sectors).
    uint64_t SectorOf(const tagFatDirHit& h) const
    {
        if (!lowBitsOnly)
            return h.u64Sector;
        return lowest + static_cast<uint32_t>(static_cast<uint32_t>(h.u64Sector) - static_cast<uint32_t>(lowest));
    }
    bool Belongs(const tagFatDirHit& h) const
    {
        const uint64_t sector = SectorOf(h);
        if (sector > lastSector)
            return false;
        if (InRoot(sector))
            return true;
        const uint32_t cl = ClusterAt(sector);
        return cl != 0 && (h.u8IsDotStart == 0 || h.u32Cluster == cl);
    }
    // The folder whose entries a directory cluster holds: the root for the root cluster of a FAT32 volume.
    uint32_t ParentOf(uint32_t cl) const { return cl == rootCluster && rootCluster != 0 ? kRootNodeId : cl; }
};

// What the passes of one candidate listing share.
struct KFatFullScan::CandidateWalk {
    size_t first = SIZE_MAX;   // the belonging hits lie from first to last
    size_t last = 0;
    std::vector<uint8_t> buffer;
    KBitmap visited;
    uint32_t madeUp = 0;       // made-up folders so far
    uint64_t taken = 0;        // hits taken, for the progress
};

KFatFullScan::CandidateScope KFatFullScan::ScopeOfCandidate() const
{
    CandidateScope scope{m_s64DataStart,  m_u32SectorsPerCluster, m_s64RootDirSector,
                         m_s64RootDirSector + m_u32RootDirSectors, RootCluster(), m_u32ClusterLimit,
                         m_s64LastSector, 0, m_bHitsLowBitsOnly};
    scope.lowest = m_u32RootDirSectors != 0 ? std::min(scope.rootBegin, scope.dataStart) : scope.dataStart;
    return scope;
}

uint64_t KFatFullScan::FindCandidateHits(const CandidateScope& scope, size_t& first, size_t& last) const
{
    // The hits are ascending: a scan's own hits below the candidate's lowest sector are passed over at once.
    auto begin = m_DirHits.begin();
    if (!scope.lowBitsOnly)
        begin = std::lower_bound(m_DirHits.begin(), m_DirHits.end(), scope.lowest,
                                 [](const tagFatDirHit& h, uint64_t sector) { return h.u64Sector < sector; });
    uint64_t count = 0;
    for (auto it = begin; it != m_DirHits.end(); ++it) {
        if (!scope.lowBitsOnly && it->u64Sector > scope.lastSector)
            break;
        if (!scope.Belongs(*it))
            continue;
        const auto index = static_cast<size_t>(it - m_DirHits.begin());
        first = std::min(first, index);
        last = index;
        ++count;
    }
    return count;
}

bool KFatFullScan::WalkStartedDirs(const CandidateScope& scope, CandidateWalk& walk, uint32_t& u32Result)
{
    for (size_t i = walk.first; i <= walk.last; ++i) {
        const tagFatDirHit& h = m_DirHits[i];
        if (!scope.Belongs(h))
            continue;
        const uint64_t sector = scope.SectorOf(h);
        const uint32_t cl = scope.ClusterAt(sector);
        bool ok = true;
        if (cl != 0 && h.u8IsDotStart != 0 && h.u32Cluster == cl) {
            ok = WalkCandidateDir(sector, scope.ParentOf(cl), true, false, walk.buffer, walk.visited);
        } else if (cl != 0 && scope.InRoot(sector)) {
            ok = (walk.visited.GetBit(cl) != 0 || AddMadeUpFolder(cl, walk.madeUp)) &&
                 WalkCandidateDir(sector, scope.ParentOf(cl), false, false, walk.buffer, walk.visited);
        } else if (scope.InRoot(sector)) {
            ok = WalkCandidateDir(sector, kRootNodeId, false, true, walk.buffer, walk.visited);
        } else {
            continue;
        }
        if (!ok) {
            u32Result = win32::kNotEnoughMemory;
            return false;
        }
        SetValue(++walk.taken);
        if (IsCanceled())
            return false;
    }
    return true;
}

bool KFatFullScan::ListUnreachedDirClusters(const CandidateScope& scope, CandidateWalk& walk, uint32_t& u32Result)
{
    const uint64_t entries = uint64_t{scope.spc} * (m_u32BytesPerSector / dir_entry::kSize);
    for (size_t i = walk.first; i <= walk.last; ++i) {
        const tagFatDirHit& h = m_DirHits[i];
        const uint64_t sector = scope.SectorOf(h);
        const uint32_t cl = scope.ClusterAt(sector);
        if (h.u8IsDotStart != 0 || cl == 0 || sector > scope.lastSector)
            continue;
        ++walk.taken;
        if (walk.visited.GetBit(cl) == 0) {
            if (!AddMadeUpFolder(cl, walk.madeUp)) {
                u32Result = win32::kNotEnoughMemory;
                return false;
            }
            walk.visited.SetBit(cl, true);
            if (m_pVolumeIO->ReadSectors(sector, walk.buffer.data(), scope.spc) != 0)
                return false;
            for (uint64_t e = 0; e < entries; ++e) {
                tagFatFileNode* node = nullptr;
                if (!DecodeEntry(walk.buffer.data() + e * dir_entry::kSize, scope.ParentOf(cl), node)) {
                    u32Result = win32::kNotEnoughMemory;
                    return false;
                }
            }
        }
        SetValue(walk.taken);
        if (IsCanceled())
            return false;
    }
    return true;
}

uint32_t KFatFullScan::ListCandidate(const tagFatFsInfo& c)
{
    if (!CreateRootNodes(false, c.Common.u64SectorCount))
        return win32::kNotEnoughMemory;
    const CandidateScope scope = ScopeOfCandidate();
    CandidateWalk walk;
    const uint64_t count = FindCandidateHits(scope, walk.first, walk.last);
    if (count == 0)
        return 0;

    SetStage(kStageParseFileSystem);
    SetMaxValue(count);
    BeginProgress();
    struct EndsProgress {
        IProgress_Server* server;
        ~EndsProgress() { server->EndProgress(); }
    } endsProgress{this};
    walk.buffer.resize(static_cast<size_t>(uint64_t{std::max({m_u32RootDirSectors, scope.spc, 1u})} *
                                           m_u32BytesPerSector));
    if (!walk.visited.Create(std::max<uint32_t>(m_u32ClusterLimit, 1)))
        return win32::kNotEnoughMemory;
    // First the directories whose "." start survived, and the root directory area; then the directory clusters
    // that no "." start reached, each one cluster under a made-up folder. A pass that stops (cancelled, a read
    // that fails in the second, memory) ends the listing.
    uint32_t result = 0;
    if (WalkStartedDirs(scope, walk, result))
        ListUnreachedDirClusters(scope, walk, result);
    return result;
}
