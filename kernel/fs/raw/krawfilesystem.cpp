#include "kernel/fs/raw/krawfilesystem.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "kernel/base/debugtrace.h"
#include "kernel/device/ideviceio.h"
#include "kernel/fs/kbuildfiletree.h"
#include "kernel/base/kstoragestream.h"
#include "platform/stringtable.h"
#include "platform/win32error.h"

namespace {

constexpr uint16_t kFixedNodeMask = kFieldName | kFieldAttributes | kFieldState;   // 0x85
constexpr uint16_t kNodeMask = kFieldName | kFieldSize | kFieldAttributes | kFieldState;  // 0x87
constexpr uint64_t kLargestSize = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
// An extension takes this many bytes at most in a hit's name, and a display name this many in a folder's, so
// that both names fit their 260-byte buffers with any running number.
constexpr size_t kMaxExtensionBytes = 100;
constexpr size_t kMaxFolderNameBytes = KRawFileSystem::kNameBufferSize - 1 - 12;
// The name and extension of a type whose record cannot be read.
constexpr const char* kUnknownType = "___";
// A text hit is held until the pass has read this far past its end: the file that holds it may be reported when
// its own end is found, later in the pass.
constexpr uint64_t kTextHold = uint64_t{64} << 20;
// A text hit ends in the buffer that reports it and is no longer than this, so a sized file that ends farther
// before the buffer than this and the hold together can hold none of the held hits; at most this many sized files
// and held hits are kept (the oldest go first).
constexpr uint64_t kLongestTextHit = uint64_t{64} << 20;
constexpr size_t kMostSizedFiles = size_t{1} << 16;
constexpr size_t kMostHeldText = size_t{1} << 18;
constexpr size_t kMostSizedFilesChecked = 4096;

std::string Cut(const std::string& text, size_t max)
{
    return text.substr(0, Utf8PrefixLength(text, max));
}

// sectors * bytes per sector, held at the largest signed 64-bit value.
uint64_t SectorBytes(uint64_t sectors, uint64_t bps)
{
    if (bps != 0 && sectors > kLargestSize / bps)
        return kLargestSize;
    return sectors * bps;
}

int FormatHitName(char (&buffer)[KRawFileSystem::kNameBufferSize], const char* extension, uint32_t number)
{
    int n = std::snprintf(buffer, sizeof buffer, "Recovered_%s_file(%" PRIu32 ").%s", extension, number, extension);
    return std::clamp(n, 0, static_cast<int>(sizeof buffer) - 1);
}

void SetFixedFields(tagFileNode* r, uint16_t mask, uint8_t state, uint16_t attributes, uint32_t id, uint32_t parent)
{
    r->u16FieldMask = mask;
    r->u8State = state;
    r->u16Attributes = attributes;
    r->u32Id = id;
    r->u32ParentId = parent;
    r->u64Size = 0;
    r->u64Created = 0;
    r->u64Modified = 0;
}

// Writes the name into a record's name room of kNameBufferSize bytes.
void WriteFolderName(tagFileNode* r, const std::string& name)
{
    const size_t n = std::min(name.size(), KRawFileSystem::kNameBufferSize - 1);
    std::memcpy(r->pName, name.data(), n);
    r->pName[n] = 0;
}

}  // namespace

KRawFileSystem::KRawFileSystem()
{
    Reset();
}

KRawFileSystem::~KRawFileSystem()
{
    Reset();
}

void KRawFileSystem::Reset()
{
    m_pVolumeIO = nullptr;
    m_u32ScanParam = 0;
    m_u32BytesPerSector = 512;
    m_Result = tagFsInfo{};
    m_u32ScanDone = 0;
    m_Nodes.Clear();
    m_u32VolumeBytesPerSector = 0;
    m_Pending.clear();
    m_Types.clear();
    m_Hits.Clear();
    m_BufferHits.clear();
    m_SizedFiles.clear();
    m_u64LastSizedPrune = 0;
    m_u64NextSizedPrune = 0;
    m_SizedSpans.Clear();
    m_RecentStarts.clear();
    m_HeldText.clear();
}

std::string KRawFileSystem::HitName(const std::string& strExtension, uint32_t u32Number)
{
    char buffer[kNameBufferSize];
    int n = FormatHitName(buffer, Cut(strExtension, kMaxExtensionBytes).c_str(), u32Number);
    return std::string(buffer, static_cast<size_t>(n));
}

std::string KRawFileSystem::FolderName(const std::string& strName, uint32_t u32Count)
{
    return Cut(strName, kMaxFolderNameBytes) + "(" + std::to_string(u32Count) + ")";
}

std::string KRawFileSystem::RootName() const
{
    tagVolumeInfo entry;
    std::string name;
    if (FindVolumeEntry(entry)) {
        if (!entry.strDriveLetter.empty())
            name = entry.strDriveLetter + "\\";
        if (!entry.strLabel.empty())
            name += "(" + entry.strLabel + ")";
    }
    if (name.empty())
        name = std::string("(") + m_Result.szLabel + ")";
    return name;
}

bool KRawFileSystem::CreateRootNodes()
{
    return m_Nodes.AddFixedFolders(RootName(), kFixedNodeMask, kStateRaw, kStateVirtual);
}

uint32_t KRawFileSystem::Begin_ScanFS()
{
    if (m_pVolumeIO == nullptr)
        return win32::kNoVolume;
    try {
        m_Registry.ResetFoundCounts();
        const int32_t count = std::max(m_Registry.GetTypeCount(), 0);
        m_Pending.clear();
        m_SizedFiles.clear();
        m_u64LastSizedPrune = 0;
        m_u64NextSizedPrune = 0;
        m_SizedSpans.Clear();
        m_RecentStarts.clear();
        m_HeldText.clear();
        m_Types.clear();
        m_Types.resize(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            TypeSlot& slot = m_Types[static_cast<size_t>(i)];
            tagRawFileType info;
            if (m_Registry.GetTypeInfo(i, &info) && info.pType != nullptr) {
                slot.pType = info.pType;
                slot.bSelected = info.u32Selected != 0;
                slot.u32Id = info.u32Id;
                slot.strName = Cut(info.strName, kMaxFolderNameBytes);
                slot.strExtension = Cut(MakeSafeFileName(info.strExtension), kMaxExtensionBytes);
                uint32_t content = 0;
                slot.bText = slot.pType->QueryInfo(kRawInfoContent, &content, static_cast<int32_t>(sizeof content)) ==
                                 0 &&
                             (content & kRawContentText) != 0;
                slot.bAnyText = slot.bText && (content & kRawContentAnyText) != 0;
                slot.pType->BeginScan();
            } else {
                slot.u32Id = KRawScanMgr::kFirstTypeId + static_cast<uint32_t>(i);
                slot.strName = kUnknownType;
                slot.strExtension = kUnknownType;
            }
        }
    } catch (const std::bad_alloc&) {
        // Without its list of types the pass finds nothing.
        m_Types.clear();
    }

    m_Nodes.Clear();
    m_Hits.Clear();
    m_Result = tagFsInfo{};
    m_Result.u16RecordSize = static_cast<uint16_t>(tagFsInfo::kSize);
    m_Result.nFsCode = kFsRaw;
    m_Result.u16SectorsPerCluster = 1;
    const std::string label = plat::LoadString(kIdsDeepScanLabel);
    std::memcpy(m_Result.szLabel, label.data(), std::min(label.size(), tagFsInfo::kLabelSize - 1));
    tagDeviceGeometry geometry;
    if (m_pVolumeIO->GetGeometry(geometry) == 0 && geometry.u32BytesPerSector <= static_cast<uint32_t>(INT32_MAX)) {
        m_Result.u64SectorCount = geometry.u64TotalSectors;
        m_u32VolumeBytesPerSector = geometry.u32BytesPerSector;
    } else {
        m_Result.u64SectorCount = 0;
        m_u32VolumeBytesPerSector = 0;
    }
    m_u32ScanDone = 0;

    uint32_t result = 0;
    if (!CreateRootNodes()) {
        // Hits are not placed in a table that lacks its first two nodes.
        m_Nodes.Clear();
        return 1;
    }
    for (TypeSlot& slot : m_Types) {
        slot.pFolder = m_Nodes.AddNode(static_cast<uint32_t>(kNameBufferSize - 1));
        if (slot.pFolder == nullptr) {
            result = 1;
            continue;
        }
        SetFixedFields(slot.pFolder, kNodeMask, kStateRaw, kAttrDirectory, slot.u32Id, kRootNodeId);
        WriteFolderName(slot.pFolder, slot.strName);
    }
    return result;
}

void KRawFileSystem::AddHit(size_t typeIndex, const tagRawFileHit& hit, tagScanCounters* pCounters)
{
    const uint64_t total = m_Result.u64SectorCount;
    if (hit.u64FirstSector >= total)
        return;   // not a file of this volume
    TypeSlot& slot = m_Types[typeIndex];
    uint64_t size = std::min(hit.u64Size, SectorBytes(total - hit.u64FirstSector, m_u32VolumeBytesPerSector));
    if (m_Result.u32FilesMatched != UINT32_MAX)
        ++m_Result.u32FilesMatched;
    if (pCounters != nullptr && pCounters->u32RawFilesFound != UINT32_MAX)
        ++pCounters->u32RawFilesFound;
    if (slot.u32Hits != UINT32_MAX)
        ++slot.u32Hits;
    if (m_Nodes.GetCount() < 2)
        return;
    char name[kNameBufferSize];
    const int length = FormatHitName(name, slot.strExtension.c_str(), slot.u32Hits);
    const uint32_t id = kFirstFileId + static_cast<uint32_t>(m_Nodes.GetCount());
    tagRawFileNode* node = m_Nodes.AddNode(static_cast<uint32_t>(length));
    if (node == nullptr)
        return;   // dropped; the counts above stay
    std::memcpy(node->pName, name, static_cast<size_t>(length));
    SetFixedFields(node, kNodeMask, kStateRaw, 0, id, slot.u32Id);
    node->u64Size = size;
    node->u64Created = hit.u64FirstSector;
    if (hit.u64Size == 0) {
        try {
            m_Pending.push_back({node, static_cast<uint32_t>(typeIndex)});
        } catch (const std::bad_alloc&) {
            // It keeps size 0 and stays out of the tree.
        }
    }
}

uint32_t KRawFileSystem::ScanFS(tagScanCounters* pCounters, uint64_t u64FirstSector, const uint8_t* pData,
                                uint32_t u32SectorCount)
{
    if (m_pVolumeIO == nullptr || m_u32VolumeBytesPerSector == 0 || pData == nullptr || u32SectorCount == 0 ||
        u32SectorCount > static_cast<uint32_t>(INT32_MAX))
        return win32::kScanNoVolume;
    const tagRawScanBuffer buffer{u64FirstSector, pData, static_cast<int32_t>(u32SectorCount),
                                  static_cast<int32_t>(m_u32VolumeBytesPerSector), m_pVolumeIO};
    // A file starts at a sector, so a type finds at most one start per sector of the buffer, and may close one
    // file that it opened in an earlier buffer; more hits than that come from a detector gone wrong.
    const int64_t most = int64_t{u32SectorCount} + 1;
    // Every selected type scans the buffer first; then the hits become nodes, type by type in registry order.
    m_BufferHits.clear();
    bool collected = true;
    for (size_t t = 0; t < m_Types.size(); ++t) {
        TypeSlot& slot = m_Types[t];
        if (slot.pType == nullptr || !slot.bSelected)
            continue;
        m_Hits.Clear();
        slot.pType->ScanThisFileType(&buffer, &m_Hits);
        int64_t count = m_Hits.GetCount();
        if (count > most) {
            DebugTrace("KRawFileSystem::ScanFS: type %s reported %" PRId64 " hits in %u sectors; %" PRId64
                       " taken\n", slot.strName.c_str(), count, u32SectorCount, most);
            count = most;
        }
        // Which of the hits end where their files' own structure ends them: none, unless the type says so.
        const bool askEnds = count > 0 && ReadHitEnds(slot.pType, static_cast<int32_t>(count));
        tagRawFileHit hit;
        for (int32_t k = 0; k < count; ++k) {
            if (!m_Hits.GetAt(k, &hit))
                continue;
            if (collected) {
                try {
                    m_BufferHits.push_back({t, hit, askEnds && m_HitEnds[static_cast<size_t>(k)] == 1});
                    continue;
                } catch (const std::bad_alloc&) {
                    collected = false;   // the hits collected so far are added below; this one and later at once
                }
            }
            AddHit(t, hit, pCounters);
        }
    }
    const bool sized = KeepSizedFiles(u64FirstSector);
    for (const BufferHit& h : m_BufferHits) {
        if (sized && m_Types[h.typeIndex].bText) {
            try {
                m_HeldText.push_back(h);
                continue;
            } catch (const std::bad_alloc&) {
                if (HeldTextIsNoFile(h))
                    continue;
            }
        }
        AddHit(h.typeIndex, h.hit, pCounters);
    }
    m_BufferHits.clear();
    ReleaseHeldText(u64FirstSector, pCounters);
    for (size_t t = 0; t < m_Types.size(); ++t)
        if (m_Types[t].pType != nullptr && m_Types[t].bSelected)
            m_Registry.SetFoundCount(static_cast<int32_t>(t), m_Types[t].u32Hits);
    return 0;
}

void KRawFileSystem::ReleaseHeldText(uint64_t u64Sector, tagScanCounters* pCounters)
{
    const uint64_t bps = m_u32VolumeBytesPerSector;
    const uint64_t hold = bps == 0 ? 0 : kTextHold / bps;
    while (!m_HeldText.empty()) {
        const BufferHit h = m_HeldText.front();
        const uint64_t sectors = bps == 0 ? 0 : h.hit.u64Size / bps + 1;
        const uint64_t end = h.hit.u64FirstSector > UINT64_MAX - sectors - hold ? UINT64_MAX
                                                                                 : h.hit.u64FirstSector + sectors + hold;
        if (u64Sector != UINT64_MAX && end > u64Sector && m_HeldText.size() <= kMostHeldText)
            break;
        m_HeldText.pop_front();
        if (!HeldTextIsNoFile(h))
            AddHit(h.typeIndex, h.hit, pCounters);
    }
}

bool KRawFileSystem::KeepSizedFiles(uint64_t u64BufferFirst)
{
    const uint64_t bps = m_u32VolumeBytesPerSector;
    const uint64_t reach = bps == 0 ? 0 : (kLongestTextHit + kTextHold) / bps + 2;
    const uint64_t oldest = u64BufferFirst > reach ? u64BufferFirst - reach : 0;
    auto endSector = [bps](const SizedFile& f) {
        const uint64_t sectors = f.u64Size / bps + (f.u64Size % bps != 0 ? 1 : 0);
        return f.u64FirstSector > UINT64_MAX - sectors ? UINT64_MAX : f.u64FirstSector + sectors;
    };
    if (bps == 0)
        return false;
    // Files kept a little longer hold no text hit still to come: they are forgotten every eighth of the reach,
    // not at every buffer.
    if (u64BufferFirst >= m_u64NextSizedPrune || u64BufferFirst < m_u64LastSizedPrune) {
        m_SizedFiles.erase(std::remove_if(m_SizedFiles.begin(), m_SizedFiles.end(),
                                          [&](const SizedFile& f) { return endSector(f) < oldest; }),
                           m_SizedFiles.end());
        m_u64LastSizedPrune = u64BufferFirst;
        m_u64NextSizedPrune = u64BufferFirst > UINT64_MAX - reach / 8 ? UINT64_MAX : u64BufferFirst + reach / 8;
    }
    m_SizedSpans.ForgetEndingBefore(SectorBytes(oldest, bps));
    m_RecentStarts.erase(m_RecentStarts.begin(), m_RecentStarts.lower_bound(oldest));
    try {
        for (const BufferHit& h : m_BufferHits) {
            if (!m_Types[h.typeIndex].bAnyText && h.bEndConfirmed)
                m_RecentStarts.insert(h.hit.u64FirstSector);
            if (m_Types[h.typeIndex].bText || h.hit.u64Size == 0 || !h.bEndConfirmed || !InsideVolume(h.hit))
                continue;
            m_SizedFiles.push_back({h.hit.u64FirstSector, h.hit.u64Size});
            const uint64_t first = SectorBytes(h.hit.u64FirstSector, bps);
            m_SizedSpans.Add(first, first + std::min(h.hit.u64Size, kLargestSize));   // both below 2^63: no wrap
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_SizedSpans.KeepLast(kMostSizedFiles);
    while (m_RecentStarts.size() > kMostSizedFiles)
        m_RecentStarts.erase(m_RecentStarts.begin());
    if (m_SizedFiles.size() > kMostSizedFiles)
        m_SizedFiles.erase(m_SizedFiles.begin(),
                           m_SizedFiles.begin() + static_cast<std::ptrdiff_t>(m_SizedFiles.size() - kMostSizedFiles));
    return true;
}

bool KRawFileSystem::ReadHitEnds(IRawFileType* pType, int32_t nCount)
{
    try {
        m_HitEnds.assign(static_cast<size_t>(nCount), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    pType->QueryInfo(kRawInfoHitEnds, m_HitEnds.data(), nCount);
    return true;
}

bool KRawFileSystem::InsideVolume(const tagRawFileHit& hit) const
{
    const uint64_t total = m_Result.u64SectorCount;
    return hit.u64FirstSector < total &&
           hit.u64Size <= SectorBytes(total - hit.u64FirstSector, m_u32BytesPerSector);
}

bool KRawFileSystem::HeldTextIsNoFile(const BufferHit& h) const
{
    if (m_Types[h.typeIndex].bAnyText && m_RecentStarts.count(h.hit.u64FirstSector) != 0)
        return true;
    return InsideSizedFile(h.hit);
}

bool KRawFileSystem::InsideSizedFile(const tagRawFileHit& hit) const
{
    const uint64_t bps = m_u32VolumeBytesPerSector;
    if (hit.u64Size == 0 || bps == 0)
        return false;
    // Outside the spans the sized files cover, it lies in none of them.
    const uint64_t first = SectorBytes(hit.u64FirstSector, bps);
    const uint64_t end = first + std::min(hit.u64Size, kLargestSize);
    if (!m_SizedSpans.Covers(first, end))
        return false;
    // The files reported last are looked at first, and only so many: a disk that holds very many small files
    // costs a bounded search per text hit (at worst some noise stays).
    size_t checked = 0;
    for (auto it = m_SizedFiles.rbegin(); it != m_SizedFiles.rend() && checked < kMostSizedFilesChecked;
         ++it, ++checked) {
        const SizedFile& f = *it;
        if (f.u64FirstSector > hit.u64FirstSector)
            continue;
        // Bytes from the file's start to the hit's end, checked against the file's size without overflow.
        const uint64_t sectors = hit.u64FirstSector - f.u64FirstSector;
        if (sectors > f.u64Size / bps)
            continue;
        const uint64_t offset = sectors * bps;
        if (hit.u64Size <= f.u64Size - offset)
            return true;
    }
    return false;
}

void KRawFileSystem::SizePendingFiles(uint64_t u64TotalSectors)
{
    if (m_Pending.empty())
        return;
    // Where every hit of the pass starts, in disk order.
    std::vector<uint64_t> starts;
    try {
        const auto count = static_cast<uint32_t>(m_Nodes.GetCount());
        starts.reserve(count);
        for (uint32_t i = 2; i < count; ++i) {
            const tagRawFileNode* r = m_Nodes.GetNode(i);
            if (r->u32Id >= kFirstFileId && !IsFolderRecord(r))
                starts.push_back(r->u64Created);
        }
        std::sort(starts.begin(), starts.end());
    } catch (const std::bad_alloc&) {
        starts.clear();   // every open file then runs to the volume's end, within its maximum
    }
    const uint64_t bps = m_u32VolumeBytesPerSector;
    for (const Pending& pending : m_Pending) {
        IRawFileType* type = pending.u32Type < m_Types.size() ? m_Types[pending.u32Type].pType : nullptr;
        tagRawSizeLimits limits{0, kLargestSize};
        if (type == nullptr || type->QueryInfo(0, &limits, static_cast<int32_t>(sizeof limits)) != 0)
            continue;   // no limits: it keeps size 0
        const uint64_t lowest = std::min(limits.u64MinSize, kLargestSize);
        const uint64_t highest = std::min(limits.u64MaxSize, kLargestSize);
        const uint64_t first = pending.pNode->u64Created;
        auto next = std::upper_bound(starts.begin(), starts.end(), first);
        uint64_t size = 0;
        if (next != starts.end()) {
            size = std::max(SectorBytes(*next - first, bps), lowest);
        } else if (first < u64TotalSectors) {
            size = SectorBytes(u64TotalSectors - first, bps);
        }
        size = std::min(size, highest);
        if (first < u64TotalSectors)
            size = std::min(size, SectorBytes(u64TotalSectors - first, bps));
        else
            size = 0;
        pending.pNode->u64Size = size;
    }
    m_Pending.clear();
}

uint32_t KRawFileSystem::End_ScanFS()
{
    uint64_t total = m_Result.u64SectorCount;
    tagDeviceGeometry geometry;
    if (ReadVolumeGeometry(geometry))
        total = std::min(total, geometry.u64TotalSectors);
    ReleaseHeldText(UINT64_MAX, nullptr);
    SizePendingFiles(total);
    for (TypeSlot& slot : m_Types) {
        if (slot.pFolder != nullptr)
            WriteFolderName(slot.pFolder, FolderName(slot.strName, slot.u32Hits));
        if (slot.pType != nullptr)
            slot.pType->EndScan();
    }
    m_Registry.ResetFoundCounts();
    m_u32ScanDone = 1;
    return 0;
}

bool KRawFileSystem::GetFsInfoCount(uint32_t* pCount)
{
    if (m_u32ScanDone == 0 || pCount == nullptr)
        return false;
    *pCount = m_Result.u32FilesMatched > 0 ? 1 : 0;
    return true;
}

bool KRawFileSystem::FsInfoAt(size_t index, tagFsInfo& out) const
{
    if (index != 0 || m_u32ScanDone == 0)
        return false;
    out = m_Result;
    return true;
}

uint32_t KRawFileSystem::BuildFileTree(KNodeTree* pTree)
{
    return KBuildFileTree<tagRawFileNode, KRawFileNode>().Build(m_Nodes, pTree, this);
}

uint32_t KRawFileSystem::BoundToVolume(const tagFileNode* pRecord, tagRawFileNode& out)
{
    if (m_pVolumeIO == nullptr || !IsRawNode(pRecord))
        return win32::kInvalidParameter;
    tagDeviceGeometry geometry;
    if (uint32_t code = m_pVolumeIO->GetGeometry(geometry); code != 0)
        return code;
    const uint64_t bps = geometry.u32BytesPerSector != 0 ? geometry.u32BytesPerSector : 512;
    if (pRecord->u64Created >= geometry.u64TotalSectors)
        return win32::kInvalidParameter;
    static_cast<tagFileNode&>(out) = *pRecord;
    out.u64Size = std::min(out.u64Size, SectorBytes(geometry.u64TotalSectors - pRecord->u64Created, bps));
    return 0;
}

uint32_t KRawFileSystem::SaveFile(const tagFileNode* pRecord, const std::string& strPath)
{
    ResetUnreadSectors();
    tagRawFileNode bounded;
    if (uint32_t code = BoundToVolume(pRecord, bounded); code != 0)
        return code;
    return SaveRawFile(m_pVolumeIO, &bounded, strPath);
}

IOutStream* KRawFileSystem::OpenStream(const tagFileNode* pRecord)
{
    tagRawFileNode bounded;
    if (BoundToVolume(pRecord, bounded) != 0)
        return nullptr;
    return OpenRawStream(&bounded, m_pVolumeIO);
}

uint32_t KRawFileSystem::Save(IStorageManager* pStorage)
{
    KStorageWriter writer(pStorage);
    writer.U32(m_u32BytesPerSector);
    m_Result.Write(writer);
    writer.U32(m_u32ScanDone);
    writer.U32(m_u32VolumeBytesPerSector);
    if (!writer.Ok())
        return 0;
    return m_Nodes.Save(pStorage);
}

uint32_t KRawFileSystem::Load(IStorageManager* pStorage)
{
    Reset();
    KStorageReader reader(pStorage);
    if (!reader.U32(m_u32BytesPerSector) || !m_Result.Read(reader) || !reader.U32(m_u32ScanDone) ||
        !reader.U32(m_u32VolumeBytesPerSector))
        return 0;
    return m_Nodes.Load(pStorage);
}
