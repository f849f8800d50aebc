#include "kernel/fs/fat/kfatvolumereader.h"

#include <sys/sysinfo.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "kernel/base/debugtrace.h"
#include "kernel/base/fatentry.h"
#include "kernel/base/fatlayout.h"
#include "kernel/device/ideviceio.h"
#include "kernel/base/iprogress.h"
#include "kernel/base/kbitmap.h"
#include "kernel/fs/kbuildfiletree.h"
#include "kernel/fs/fat/kfatinternal.h"
#include "kernel/fs/koutstream.h"
#include "kernel/base/lereader.h"
#include "kernel/base/namehelpers.h"
#include "platform/stringtable.h"
#include "platform/timeconv.h"
#include "platform/win32error.h"

using namespace fat;
using namespace fat::detail;

namespace {

// Field mask and states of the records this reader writes. Entries carry their DOS stamps unconverted, which are
// local times: the local-times bit makes saving convert them.
constexpr uint16_t kMaskEntry = kFieldName | kFieldSize | kFieldAttributes | kFieldCreated | kFieldModified |
                                kFieldState;
constexpr uint8_t kStateLiveEntry = kStateFatEntry | kStateLive | kStateLocalTimes;
constexpr uint8_t kStateDeletedEntry = kStateFatEntry | kStateDeleted | kStateLocalTimes;
// A file size at or above this gives no node.
constexpr uint32_t kMaxEntrySize = 0xFFFFFFF8u;
// The UTF-16 units of a long-name entry, at these byte offsets.
constexpr uint8_t kLfnUnitOffsets[KFatVolumeReader::kLfnUnits] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

// Code page 437, bytes 0x80 to 0xFF: the OEM code page of short names.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC,
    0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310,
    0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C,
    0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF,
    0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2,
    0x25A0, 0x00A0,
};

// A little-endian number as loaded from the bytes in memory.
uint16_t FromLittleEndian(uint16_t v)
{
    if constexpr (std::endian::native == std::endian::little)
        return v;
    else
        return __builtin_bswap16(v);
}

uint32_t FromLittleEndian(uint32_t v)
{
    if constexpr (std::endian::native == std::endian::little)
        return v;
    else
        return __builtin_bswap32(v);
}

// Appends code point cp as UTF-8 at pOut[n] when it fits in max bytes; false, with nothing written, when not.
bool PutCodePoint(char* pOut, size_t& n, size_t max, uint32_t cp)
{
    const size_t length = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    if (max - n < length)
        return false;
    auto put = [&](uint32_t byte) { pOut[n++] = static_cast<char>(byte); };
    switch (length) {
    case 1:
        put(cp);
        break;
    case 2:
        put(0xC0 | (cp >> 6));
        put(0x80 | (cp & 0x3F));
        break;
    case 3:
        put(0xE0 | (cp >> 12));
        put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
        break;
    default:
        put(0xF0 | (cp >> 18));
        put(0x80 | ((cp >> 12) & 0x3F));
        put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
        break;
    }
    return true;
}


std::string MemoryStatusLine()
{
    struct sysinfo info {};
    unsigned long totalPhys = 0, freePhys = 0, totalVirt = 0, freeVirt = 0;
    if (::sysinfo(&info) == 0) {
        totalPhys = info.totalram * info.mem_unit;
        freePhys = info.freeram * info.mem_unit;
        totalVirt = totalPhys + info.totalswap * info.mem_unit;
        freeVirt = freePhys + info.freeswap * info.mem_unit;
    }
    char line[256];
    std::snprintf(line, sizeof line,
                  "Total physical memory:%lu Free physical mem:%lu Total virtual mem:%lu Free virtual mem:%lu",
                  totalPhys, freePhys, totalVirt, freeVirt);
    return line;
}

}  // namespace

void KFatVolumeReader::ResetReader()
{
    m_pVolumeIO = nullptr;
    m_u32ScanParam = 0;
    m_u32BytesPerSector = 0;
    m_s64VolumeTotalSector = 0;
    m_NodeTable.Clear();
    ResetBootInfo();
}

void KFatVolumeReader::ResetBootInfo()
{
    m_u32SectorsPerCluster = 0;
    m_u32FatSectors = 0;
    m_s64FirstFatSector = 0;
    m_s64SecondFatSector = 0;
    m_s64RootDirSector = 0;
    m_u32RootDirSectors = 0;
    m_s64DataStart = 0;
    m_s64LastSector = 0;
    m_u32ClusterLimit = 0;
    m_u32FsCode = 0xFFFFFFFFu;
    std::vector<uint8_t>().swap(m_Fat);
    m_u32FatCopy = 0;
    m_u32UsedClusters = 0;
    m_u8LastLfnFirstByte = 0;
    std::memset(m_LfnParts, 0, sizeof m_LfnParts);
    m_u32LfnCount = 0;
    std::memset(m_szName, 0, sizeof m_szName);
    m_u32NameLength = 0;
}

// ---- volume and parameters

void KFatVolumeReader::OnVolumeAttached()
{
    tagDeviceGeometry geometry;
    const bool known = ReadVolumeGeometry(geometry);
    m_u32BytesPerSector = known ? geometry.u32BytesPerSector : 0;
    m_s64VolumeTotalSector = known ? geometry.u64TotalSectors : 0;
}

// ---- boot sector and FAT

uint32_t KFatVolumeReader::ParseBootSector(const uint8_t* pSector)
{
    using namespace boot;
    if (!IsFatCode(m_u32FsCode) || pSector == nullptr || m_u32BytesPerSector == 0 ||
        m_u32BytesPerSector % 512 != 0)
        return win32::kInvalidParameter;
    LeReader b(pSector, 512);
    const uint32_t spc = b.U8(kSectorsPerCluster);
    if (spc == 0)
        return win32::kInvalidParameter;
    // The file system's own sector size. Its fields are counted in it; they are scaled to volume sectors. A field
    // that is not a sector size leaves the fields counted in volume sectors.
    uint64_t fsBps = b.U16(kBytesPerSector);
    uint64_t scale = 1;
    const bool validBps = fsBps >= 512 && fsBps <= 4096 && (fsBps & (fsBps - 1)) == 0;
    if (!validBps)
        fsBps = m_u32BytesPerSector;
    else if (fsBps % m_u32BytesPerSector != 0)
        return win32::kInvalidParameter;
    else
        scale = fsBps / m_u32BytesPerSector;

    const uint64_t reserved = b.U16(kReservedSectors);
    const uint64_t fats = b.U8(kFatCount);
    const uint64_t rootEntries = b.U16(kRootEntries);
    const uint64_t total = b.U16(kTotalSectors16) != 0 ? b.U16(kTotalSectors16) : b.U32(kTotalSectors32);
    const uint64_t fatSectors = m_u32FsCode == kFsFat32 ? b.U32(kSectorsPerFat32) : b.U16(kSectorsPerFat16);
    if (total == 0 || fatSectors * scale > UINT32_MAX)
        return win32::kInvalidParameter;

    m_u32SectorsPerCluster = static_cast<uint32_t>(spc * scale);
    m_u32FatSectors = static_cast<uint32_t>(fatSectors * scale);
    m_s64FirstFatSector = reserved * scale;
    m_s64SecondFatSector = fats < 2 ? kNoSector : m_s64FirstFatSector + m_u32FatSectors;
    const uint64_t fatArea = (reserved + fats * fatSectors) * scale;
    if (m_u32FsCode != kFsFat32) {
        m_s64RootDirSector = fatArea;
        m_u32RootDirSectors = static_cast<uint32_t>(CeilDiv(rootEntries * dir_entry::kSize, fsBps) * scale);
        m_s64DataStart = m_s64RootDirSector + m_u32RootDirSectors;
    } else {
        const uint64_t rootCluster = b.U32(kRootCluster32);
        m_s64DataStart = fatArea;
        m_u32RootDirSectors = m_u32SectorsPerCluster;
        m_s64RootDirSector = rootCluster >= 2 ? m_s64DataStart + (rootCluster - 2) * m_u32SectorsPerCluster
                                              : kNoSector;
    }
    m_s64LastSector = total * scale - 1;

    m_u32ClusterLimit = ClusterLimitOf(fatSectors * fsBps);
    return 0;
}

uint32_t KFatVolumeReader::ClusterLimitOf(uint64_t u64FatBytes) const
{
    uint64_t limit = 0;
    switch (m_u32FsCode) {
    case kFsFat12: limit = std::min<uint64_t>(u64FatBytes * 2 / 3, 4095); break;
    case kFsFat16: limit = std::min<uint64_t>(u64FatBytes / 2, 65535); break;
    default: limit = std::min<uint64_t>(u64FatBytes / 4, kFat32FirstMark); break;
    }
    if (m_u32SectorsPerCluster == 0)
        return 0;
    const uint64_t dataSectors = m_s64LastSector + 1 > m_s64DataStart ? m_s64LastSector + 1 - m_s64DataStart : 0;
    return static_cast<uint32_t>(std::min(limit, dataSectors / m_u32SectorsPerCluster + 2));
}

uint32_t KFatVolumeReader::NextCluster(uint32_t c) const
{
    uint32_t next = GetFatEntry(c);
    if (next < 2 || next >= m_u32ClusterLimit)
        return 0;
    uint32_t firstMark = m_u32FsCode == kFsFat12 ? 0xFF7u : m_u32FsCode == kFsFat16 ? 0xFFF7u : 0xFFFFFFF7u;
    return next >= firstMark ? 0 : next;
}

template <class Visit>
void KFatVolumeReader::ForEachFatEntry(Visit visit) const
{
    const uint8_t* fat = m_Fat.data();
    const uint64_t size = m_Fat.size();
    const uint32_t limit = m_u32ClusterLimit;
    // Clusters below `inside` have their whole entry in the loaded FAT and are read without a test; the rest read
    // as 0, as GetFatEntry gives them. The loop has no exit of its own, so that the compiler can widen it.
    auto walk = [&](uint64_t inside, auto entryOf) {
        const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(inside, limit));
        uint32_t c = 2;
        for (; c < end; ++c)
            visit(c, entryOf(c));
        for (; c < limit; ++c)
            visit(c, uint32_t{0});
    };
    switch (m_u32FsCode) {
    case kFsFat16:
        walk(size / 2, [fat](uint32_t c) {
            uint16_t v;
            std::memcpy(&v, fat + uint64_t{c} * 2, sizeof v);
            return uint32_t{FromLittleEndian(v)};
        });
        break;
    case kFsFat32:
        walk(size / 4, [fat](uint32_t c) {
            uint32_t v;
            std::memcpy(&v, fat + uint64_t{c} * 4, sizeof v);
            return FromLittleEndian(v);
        });
        break;
    default:
        // FAT12 has at most 4095 entries of a byte and a half.
        walk(limit, [this](uint32_t c) { return GetFatEntry(c); });
        break;
    }
}

uint32_t KFatVolumeReader::BadClusterMark() const
{
    return m_u32FsCode == kFsFat12 ? 0xFF7u : m_u32FsCode == kFsFat16 ? 0xFFF7u : kFat32FirstMark;
}

uint32_t KFatVolumeReader::CountUsedClusters() const
{
    if (m_Fat.empty())
        return 0;
    const uint32_t bad = BadClusterMark();
    uint32_t used = 0;
    ForEachFatEntry([&](uint32_t, uint32_t e) { used += e != 0 && e != bad ? 1 : 0; });
    return used;
}

bool KFatVolumeReader::FatStartIsValid(uint32_t& u32RangeEnd) const
{
    u32RangeEnd = 0;
    if (m_Fat.empty())
        return false;
    // Entry 0 holds the media byte (F0 for removable media such as standard floppies, F8 to FF otherwise) with
    // all its other bits set; entry 1 begins with set bits too.
    auto mediaByte = [](uint32_t b) { return b == 0xF0 || (b >= 0xF8 && b <= 0xFF); };
    switch (m_u32FsCode) {
    case kFsFat32:
        if (m_Fat.size() < 7 || !mediaByte(m_Fat[0]) || m_Fat[1] != 0xFF || m_Fat[2] != 0xFF ||
            (m_Fat[3] != 0x0F && m_Fat[3] != 0xFF) || m_Fat[4] != 0xFF || m_Fat[5] != 0xFF || m_Fat[6] != 0xFF)
            return false;
        u32RangeEnd = kFat32FirstMark;
        return true;
    case kFsFat16:
        if (m_Fat.size() < 3 || !mediaByte(m_Fat[0]) || m_Fat[1] != 0xFF || m_Fat[2] != 0xFF)
            return false;
        u32RangeEnd = 0xFFF7u;
        return true;
    case kFsFat12:
        if (GetFatEntry(0) < 0xF00u || !mediaByte(GetFatEntry(0) & 0xFFu))
            return false;
        u32RangeEnd = 0xFF7u;
        return true;
    default:
        return true;
    }
}

bool KFatVolumeReader::IsValidFat() const
{
    uint32_t rangeEnd = 0;
    if (!FatStartIsValid(rangeEnd))
        return false;
    if (rangeEnd == 0)
        return true;
    bool unsound = false;
    ForEachFatEntry([&](uint32_t c, uint32_t e) { unsound |= !IsSoundEntry(c, e, rangeEnd); });
    return !unsound;
}

bool KFatVolumeReader::CheckFatChains() const
{
    return CheckFatChainsWith([](uint32_t, uint32_t) {});
}

template <class Extra>
bool KFatVolumeReader::CheckFatChainsWith(Extra extra) const
{
    if (m_Fat.empty() || m_u32ClusterLimit == 0)
        return false;
    uint32_t lastLink = 0;
    switch (m_u32FsCode) {
    case kFsFat12: lastLink = 0xFF6u; break;
    case kFsFat16: lastLink = 0xFFF6u; break;
    case kFsFat32: lastLink = 0x0FFFFFF6u; break;
    default: return true;
    }
    const uint32_t limit = m_u32ClusterLimit;
    // Every cluster is looked at a bounded number of times: each is reached as a successor at most once (a second
    // time is a cross-link), and each chain is walked once from its head.
    constexpr uint8_t kHasPredecessor = 1;
    constexpr uint8_t kInUse = 2;   // an entry other than 0
    std::unique_ptr<uint8_t[]> marks(new (std::nothrow) uint8_t[limit]());
    if (marks == nullptr)
        return false;
    auto successor = [&](uint32_t c) -> uint32_t {
        uint32_t next = GetFatEntry(c);
        return next == 0 || next > lastLink ? 0 : next;
    };
    bool linksOutside = false;
    uint64_t predecessors = 0;   // clusters that another leads to
    ForEachFatEntry([&](uint32_t c, uint32_t e) {
        extra(c, e);
        if (e == 0 || linksOutside)
            return;
        marks[c] |= kInUse;
        if (e > lastLink)
            return;
        if (e < 2 || e >= limit || (marks[e] & kHasPredecessor) != 0) {
            linksOutside = true;  // a link out of the clusters, or two clusters that lead to e
        } else {
            marks[e] |= kHasPredecessor;
            ++predecessors;
        }
    });
    if (linksOutside)
        return false;
    // Chains from their heads; a chain that takes limit - 2 steps runs through (nearly) every cluster. With no
    // cluster reached twice, the chains are apart and each step reaches a cluster that something leads to for the
    // first time: when the steps are fewer than those clusters, the rest lie on loops that no head leads into.
    // Free clusters are passed over eight at a time.
    uint64_t totalSteps = 0;
    for (uint32_t c = 2; c < limit; ++c) {
        if (c % 8 == 0 && limit - c >= 8) {
            uint64_t eight = 0;
            std::memcpy(&eight, &marks[c], sizeof eight);
            if (eight == 0) {
                c += 7;
                continue;
            }
        }
        if ((marks[c] & (kHasPredecessor | kInUse)) != kInUse)
            continue;
        uint64_t steps = 0;
        for (uint32_t cur = successor(c); cur != 0; cur = successor(cur)) {
            if (++steps >= static_cast<uint64_t>(limit) - 2)
                return false;
        }
        totalSteps += steps;
    }
    return totalSteps == predecessors;
}

bool KFatVolumeReader::LoadFatCopy(uint64_t u64First)
{
    const uint64_t bps = m_u32BytesPerSector;
    uint64_t entryBytes = m_u32FsCode == kFsFat12 ? CeilDiv(uint64_t{m_u32ClusterLimit} * 3, 2)
                          : m_u32FsCode == kFsFat16 ? uint64_t{m_u32ClusterLimit} * 2
                                                    : uint64_t{m_u32ClusterLimit} * 4;
    const uint64_t sectors = std::min<uint64_t>(m_u32FatSectors, CeilDiv(std::max<uint64_t>(entryBytes, 1), bps));
    try {
        m_Fat.assign(static_cast<size_t>(sectors * bps), 0);
    } catch (const std::bad_alloc&) {
        std::vector<uint8_t>().swap(m_Fat);
        return false;
    }
    const uint64_t perRead = std::max<uint64_t>(1, kFatReadBytes / bps);
    for (uint64_t done = 0; done < sectors;) {
        const uint64_t n = std::min(perRead, sectors - done);
        if (m_pVolumeIO->ReadSectors(u64First + done, m_Fat.data() + done * bps, static_cast<uint32_t>(n)) != 0) {
            std::vector<uint8_t>().swap(m_Fat);
            return false;
        }
        done += n;
    }
    // IsValidFat, CheckFatChains and the count of used clusters in one pass over the table.
    uint32_t rangeEnd = 0;
    bool unsound = false;
    uint32_t used = 0;
    const uint32_t bad = BadClusterMark();
    if (FatStartIsValid(rangeEnd) && CheckFatChainsWith([&](uint32_t c, uint32_t e) {
            unsound |= rangeEnd != 0 && !IsSoundEntry(c, e, rangeEnd);
            used += e != 0 && e != bad ? 1 : 0;
        }) && !unsound) {
        m_u32UsedClusters = used;
        return true;
    }
    std::vector<uint8_t>().swap(m_Fat);
    return false;
}

void KFatVolumeReader::ReadFat()
{
    std::vector<uint8_t>().swap(m_Fat);
    m_u32FatCopy = 0;
    if (m_u32FatSectors == 0 || m_pVolumeIO == nullptr || m_u32BytesPerSector == 0)
        return;
    auto inside = [&](uint64_t first) {
        return first != kNoSector && first > 0 && first < m_s64VolumeTotalSector &&
               first + m_u32FatSectors < m_s64VolumeTotalSector;
    };
    // A copy that cannot be read is passed over like one that fails the checks: the other copy may be whole.
    if (inside(m_s64FirstFatSector) && LoadFatCopy(m_s64FirstFatSector))
        m_u32FatCopy = 1;
    else if (inside(m_s64SecondFatSector) && LoadFatCopy(m_s64SecondFatSector))
        m_u32FatCopy = 2;
}

// ---- directory entries

bool KFatVolumeReader::IsValidShortName(const uint8_t* pName)
{
    if (!IsValid83Name(pName))
        return false;
    // Blanks pad the name part and the extension: after one, only blanks until the part ends.
    auto padded = [&](uint32_t begin, uint32_t end) {
        bool blank = false;
        for (uint32_t i = begin; i < end; ++i) {
            if (pName[i] == ' ')
                blank = true;
            else if (blank)
                return false;
        }
        return true;
    };
    return padded(0, 8) && padded(8, 11);
}

bool KFatVolumeReader::IsValidLongName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return IsForbiddenNameByte(static_cast<uint8_t>(c)); });
}

size_t KFatVolumeReader::DecodeShortNameTo(const uint8_t* pEntry, char* pOut)
{
    size_t n = 0;
    // The case bits turn the letters A to Z of the base or the extension into lower case.
    const uint8_t caseFlags = pEntry[dir_entry::kCaseFlags];
    auto append = [&](uint32_t begin, uint32_t end, bool lower) {
        for (uint32_t i = begin; i < end && pEntry[i] != ' '; ++i) {
            uint8_t c = i == 0 && pEntry[0] == dir_entry::kDeleted ? '_' : pEntry[i];
            if (lower && c >= 'A' && c <= 'Z')
                c = static_cast<uint8_t>(c - 'A' + 'a');
            PutCodePoint(pOut, n, kMaxShortNameBytes, c < 0x80 ? c : kCp437High[c - 0x80]);
        }
    };
    append(0, 8, (caseFlags & dir_entry::kLowerCaseBase) != 0);
    if (pEntry[8] != ' ') {
        pOut[n++] = '.';
        append(8, 11, (caseFlags & dir_entry::kLowerCaseExtension) != 0);
    }
    return n;
}

std::string KFatVolumeReader::DecodeShortName(const uint8_t* pEntry)
{
    char name[kMaxShortNameBytes];
    return std::string(name, DecodeShortNameTo(pEntry, name));
}

size_t KFatVolumeReader::DecodeLongNameTo(char* pOut) const
{
    // The slots joined last-collected first: the entry nearest the short entry holds the name's start. The name
    // ends at its first 0 unit; an unpaired surrogate becomes "_"; the name is cut after the last whole character
    // that fits in a node's name.
    const uint32_t slots = std::min(m_u32LfnCount, kLfnSlots);
    size_t n = 0;
    // After a high surrogate that ends one slot, its pair may begin the next.
    bool pairedAcross = false;
    for (uint32_t k = slots; k-- > 0;) {
        const char16_t* part = m_LfnParts[k];
        uint32_t j = 0;
        if (pairedAcross) {
            j = 1;
            pairedAcross = false;
        }
        for (; j < kLfnUnits; ++j) {
            uint32_t u = part[j];
            if (u < 0x80) {
                if (u == 0 || n == kMaxNodeNameLength)
                    return n;
                pOut[n++] = static_cast<char>(u);
                continue;
            }
            if (u >= 0xD800 && u <= 0xDFFF) {
                const uint32_t low = j + 1 < kLfnUnits ? part[j + 1] : k > 0 ? m_LfnParts[k - 1][0] : 0;
                if (u <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF) {
                    u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                    if (j + 1 < kLfnUnits)
                        ++j;
                    else
                        pairedAcross = true;
                } else {
                    u = '_';
                }
            }
            if (!PutCodePoint(pOut, n, kMaxNodeNameLength, u))
                return n;
        }
    }
    return n;
}

bool KFatVolumeReader::IsValidDirEntry(const uint8_t* pEntry) const
{
    return IsValidDirEntryFor(pEntry, m_u32ClusterLimit);
}

bool KFatVolumeReader::IsValidDirEntryFor(const uint8_t* pEntry, uint32_t u32ClusterLimit) const
{
    using namespace dir_entry;
    if (pEntry == nullptr)
        return false;
    const LeReader e(pEntry, kSize);
    const uint8_t attributes = e.U8(kAttributes);
    if (attributes == kAttrLongName) {
        if (e.U16(kClusterLow) != 0)
            return false;
        const uint8_t sequence = pEntry[0] & static_cast<uint8_t>(~kLongNameLast);
        if (pEntry[0] != kDeleted && (sequence < 1 || sequence > kLongNameMaxSequence))
            return false;
    } else {
        const uint32_t cluster = EntryCluster(e);
        const uint32_t size = e.U32(kFileSize);
        if ((attributes & kAttrReserved) != 0)
            return false;
        if (u32ClusterLimit != 0 ? cluster >= u32ClusterLimit : cluster >= m_s64VolumeTotalSector)
            return false;
        if (cluster < 2 && size != 0)
            return false;
        if (!IsValidShortName(pEntry + kName))
            return false;
        // A size larger than the data area does not make the entry unsound: the listing cuts it.
        if ((attributes & kAttrVolumeLabel) == 0) {
            if (e.U16(kWriteTime) == 0 && e.U16(kWriteDate) == 0 && e.U16(kCreateDate) == 0 &&
                e.U16(kCreateTime) == 0)
                return false;
        }
    }
    for (uint32_t i = 1; i < kSize; ++i) {
        if (pEntry[i] != pEntry[0])
            return true;
    }
    return false;
}

bool KFatVolumeReader::DecodeEntry(const uint8_t* pEntry, uint32_t u32ParentId, tagFatFileNode*& pAdded)
{
    using namespace dir_entry;
    pAdded = nullptr;
    const LeReader e(pEntry, kSize);
    const uint8_t first = pEntry[0];
    const uint8_t attributes = e.U8(kAttributes);
    const bool longName = attributes == kAttrLongName;
    const bool label = !longName && (attributes & kAttrVolumeLabel) != 0;
    if (first == kEndOfDirectory || first == ' ' || first == '.' || label || !IsValidDirEntry(pEntry) ||
        (!longName && EntryCluster(e) >= m_u32ClusterLimit)) {
        m_u32LfnCount = 0;
        return true;
    }
    if (longName) {
        // A deleted run and a live run are never joined.
        if ((first == kDeleted) != (m_u8LastLfnFirstByte == kDeleted))
            m_u32LfnCount = 0;
        if (m_u32LfnCount >= kLfnSlots)
            m_u32LfnCount = 0;
        char16_t* units = m_LfnParts[m_u32LfnCount];
        if constexpr (std::endian::native == std::endian::little) {
            // Three runs of units: 5 from byte 1, 6 from byte 14, 2 from byte 28.
            std::memcpy(units, pEntry + 1, 10);
            std::memcpy(units + 5, pEntry + 14, 12);
            std::memcpy(units + 11, pEntry + 28, 4);
        } else {
            for (uint32_t i = 0; i < kLfnUnits; ++i) {
                const uint8_t* unit = pEntry + kLfnUnitOffsets[i];
                units[i] = static_cast<char16_t>(unit[0] | (unit[1] << 8));
            }
        }
        ++m_u32LfnCount;
        m_u8LastLfnFirstByte = first;
        return true;
    }

    const bool deleted = first == kDeleted;
    // The name is decoded in place; the bytes an earlier, longer name left are cleared.
    size_t length = m_u32LfnCount > 0 ? DecodeLongNameTo(m_szName) : 0;
    size_t used = std::max<size_t>(length, m_u32NameLength);
    if (!IsValidLongName(std::string_view(m_szName, length)))
        length = DecodeShortNameTo(pEntry, m_szName);
    if (used > length)
        std::memset(m_szName + length, 0, used - length);
    m_u32NameLength = static_cast<uint32_t>(length);
    const std::string_view name(m_szName, length);
    m_u8LastLfnFirstByte = 0;
    m_u32LfnCount = 0;

    const uint32_t size = e.U32(kFileSize);
    if (size >= kMaxEntrySize)
        return true;
    // No file holds more than the data area (a damaged size would have its stream read on past the volume). The
    // whole area, not what lies after the first cluster: a deleted file's contiguous reading keeps its length.
    const uint64_t dataArea = DataAreaBytes();
    tagFatFileNode* node = m_NodeTable.AddNamedNode(name);
    if (node == nullptr)
        return false;
    const uint32_t cluster = EntryCluster(e);
    node->u16FieldMask = kMaskEntry;
    node->u32ParentId = u32ParentId;
    node->u32Id = cluster;
    node->u32FirstCluster = cluster;
    node->u64Size = std::min<uint64_t>(size, dataArea);
    node->u16Attributes = attributes;
    node->u64Created = StampOf(e.U16(kCreateDate), e.U16(kCreateTime));
    node->u64Modified = StampOf(e.U16(kWriteDate), e.U16(kWriteTime));
    node->u8State = deleted ? kStateDeletedEntry : kStateLiveEntry;
    pAdded = node;
    return true;
}

uint64_t KFatVolumeReader::StampOf(uint16_t u16Date, uint16_t u16Time)
{
    const uint64_t key = (uint64_t{u16Date} << 16) | u16Time;
    for (const StampCache& slot : m_StampCache) {
        if (slot.u64Key == key)
            return slot.u64FileTime;
    }
    uint64_t fileTime = 0;
    if (!plat::DosDateTimeToFileTime(u16Date, u16Time, fileTime))
        fileTime = 0;
    m_StampCache[m_u32StampNext] = {key, fileTime};
    m_u32StampNext = (m_u32StampNext + 1) % kStampCacheSlots;
    return fileTime;
}

bool KFatVolumeReader::CreateRootNodes(bool bFromVolume, uint64_t u64Sectors)
{
    std::string name;
    if (bFromVolume && m_pVolumeIO != nullptr) {
        name = LetterAndLabelName();
        u64Sectors = m_s64VolumeTotalSector;
    }
    if (name.empty())
        name = TypeAndSizeName(GetFsTypeName(static_cast<int32_t>(m_u32FsCode)), u64Sectors, m_u32BytesPerSector);
    return m_NodeTable.AddFixedFolders(name, kMaskFixed, kStateFatEntry | kStateLive, kStateFatEntry | kStateVirtual);
}

// ---- the volume listing

uint32_t KFatVolumeReader::MaxDirClusters() const
{
    const uint64_t clusterBytes = uint64_t{m_u32SectorsPerCluster} * m_u32BytesPerSector;
    return static_cast<uint32_t>(
        std::max<uint64_t>(kMinDirClusters, CeilDiv(uint64_t{65536} * dir_entry::kSize, clusterBytes)));
}

uint64_t KFatVolumeReader::DataAreaBytes() const
{
    if (m_s64LastSector == m_s64DataStart && m_u32ClusterLimit == 0)
        return UINT64_MAX;  // no file system read: nothing to bound by
    const uint64_t sectors = m_s64LastSector >= m_s64DataStart ? m_s64LastSector - m_s64DataStart + 1 : 0;
    uint64_t bytes = sectors * m_u32BytesPerSector;
    // Nor more than the clusters the FAT can address, the area's last part cluster counted whole: a damaged total
    // sector count would otherwise let a damaged size claim gigabytes of a small volume.
    if (m_u32ClusterLimit > 2 && m_u32SectorsPerCluster != 0) {
        const uint64_t clusterBytes = uint64_t{m_u32SectorsPerCluster} * m_u32BytesPerSector;
        bytes = std::min<uint64_t>(bytes, (uint64_t{m_u32ClusterLimit} - 1) * clusterBytes);
    }
    return bytes;
}

uint32_t KFatVolumeReader::RootCluster() const
{
    if (m_s64RootDirSector == kNoSector || m_s64RootDirSector < m_s64DataStart)
        return 0;
    const uint64_t cluster = (m_s64RootDirSector - m_s64DataStart) / m_u32SectorsPerCluster + 2;
    return cluster < m_u32ClusterLimit ? static_cast<uint32_t>(cluster) : 0;
}

uint32_t KFatVolumeReader::LoadVolumeFileSystem()
{
    const uint32_t bps = m_u32BytesPerSector;
    const uint32_t bootSectors = static_cast<uint32_t>(CeilDiv(512, bps));
    std::vector<uint8_t> boot(uint64_t{bootSectors} * bps);
    if (m_pVolumeIO->ReadSectors(0, boot.data(), bootSectors) != 0)
        return win32::kInvalidParameter;
    m_NodeTable.Clear();
    tagVolumeInfo entry;
    m_u32FsCode = static_cast<uint32_t>(FindVolumeEntry(entry) ? entry.nFsType
                                                                : GetBootSectorFsType(boot.data(), boot.size()));
    if (uint32_t code = ParseBootSector(boot.data()); code != 0)
        return code;
    ReadFat();
    if (m_Fat.empty())
        return win32::kInvalidParameter;

    SetStage(kStageParseFileSystem);
    SetMaxValue(m_u32UsedClusters);
    BeginProgress();
    uint32_t result = 0;
    try {
        result = ListVolume();
    } catch (const std::bad_alloc&) {
        result = win32::kNotEnoughMemory;
    }
    EndProgress();
    return result;
}

uint32_t KFatVolumeReader::ListVolume()
{
    if (!CreateRootNodes(true, 0))
        return win32::kNotEnoughMemory;
    // Room for the fixed root, or for as many whole clusters as fit in kDirReadBytes (one at least).
    const uint64_t clusterBytes = uint64_t{m_u32SectorsPerCluster} * m_u32BytesPerSector;
    const uint64_t windowClusters = std::max<uint64_t>(1, kDirReadBytes / clusterBytes);
    const uint64_t bufferSectors = std::max<uint64_t>(m_u32RootDirSectors, windowClusters * m_u32SectorsPerCluster);
    std::vector<uint8_t> buffer(static_cast<size_t>(bufferSectors * m_u32BytesPerSector));
    KBitmap visited;
    if (!visited.Create(m_u32ClusterLimit))
        return win32::kNotEnoughMemory;

    std::vector<DirItem> level;
    if (m_u32FsCode != kFsFat32) {
        if (m_u32RootDirSectors > 0)
            level.push_back({false, kRootNodeId, m_s64RootDirSector, m_u32RootDirSectors});
    } else if (uint32_t root = RootCluster(); root != 0) {
        level.push_back({false, kRootNodeId, ClusterToSector(root), m_u32SectorsPerCluster});
    }
    std::vector<DirItem> next;
    uint64_t progress = 0;
    bool root = true;
    while (!level.empty()) {
        next.clear();
        for (const DirItem& item : level) {
            if (!ListDirItem(item, root, buffer, visited, next, progress))
                return win32::kNotEnoughMemory;
            root = false;
            SetValue(progress);
            if (IsCanceled())
                return 0;
        }
        level.swap(next);
    }
    return 0;
}

bool KFatVolumeReader::ListDirItem(const DirItem& item, bool bRoot, std::vector<uint8_t>& buffer, KBitmap& visited,
                                 std::vector<DirItem>& next, uint64_t& u64Progress)
{
    // The FAT12 and FAT16 root is a fixed area before the clusters, read once.
    const bool fixedRoot = bRoot && m_u32FsCode != kFsFat32;
    const uint32_t entriesPerSector = m_u32BytesPerSector / dir_entry::kSize;
    const uint64_t clusterBytes = uint64_t{m_u32SectorsPerCluster} * m_u32BytesPerSector;
    const uint32_t rounds = fixedRoot ? 1 : MaxDirClusters();
    // Clusters that follow one another in the chain and on the volume are read together, as many as the buffer
    // holds: window clusters from windowFirst on are in the buffer. After a read of several fails, clusters are
    // read one at a time, so that those before the unreadable one are still listed.
    const uint64_t windowMax = std::max<uint64_t>(1, buffer.size() / clusterBytes);
    uint32_t windowFirst = 0;
    uint32_t window = 0;
    bool single = false;
    uint64_t sector = item.u64Sector;
    const uint32_t sectorCount = item.u32SectorCount;
    for (uint32_t round = 0; round < rounds; ++round) {
        uint32_t cluster = 0;
        const uint8_t* entries = buffer.data();
        if (!fixedRoot) {
            if (sector < m_s64DataStart)
                return true;
            const uint64_t c = (sector - m_s64DataStart) / m_u32SectorsPerCluster + 2;
            if (c >= m_u32ClusterLimit || visited.GetBit(c) != 0)
                return true;
            cluster = static_cast<uint32_t>(c);
            visited.SetBit(c, true);
            if (!item.bDeleted)
                ++u64Progress;
            if (window == 0 || cluster < windowFirst || cluster - windowFirst >= window) {
                // A window of clusters that the chain links one to the next, no more than the rounds left.
                const uint64_t most = single ? 1 : std::min<uint64_t>(windowMax, rounds - round);
                uint32_t count = 1;
                while (count < most && NextCluster(cluster + count - 1) == cluster + count)
                    ++count;
                window = 0;
                if (m_pVolumeIO->ReadSectors(sector, buffer.data(), count * m_u32SectorsPerCluster) != 0) {
                    if (count == 1)
                        return true;
                    single = true;
                    count = 1;
                    if (m_pVolumeIO->ReadSectors(sector, buffer.data(), m_u32SectorsPerCluster) != 0)
                        return true;
                }
                windowFirst = cluster;
                window = count;
            }
            entries = buffer.data() + uint64_t{cluster - windowFirst} * clusterBytes;
        } else if (m_pVolumeIO->ReadSectors(sector, buffer.data(), sectorCount) != 0) {
            return true;
        }
        // A folder's first cluster starts with its "." and ".." entries; without them it is not a folder's.
        if (round == 0 && !bRoot &&
            !(entries[0] == '.' && entries[1] == ' ' && entries[32] == '.' && entries[33] == '.' && entries[34] == ' '))
            return true;
        const uint64_t count = uint64_t{sectorCount} * entriesPerSector;
        for (uint64_t i = 0; i < count; ++i) {
            tagFatFileNode* node = nullptr;
            if (!DecodeEntry(entries + i * dir_entry::kSize, item.u32ParentId, node))
                return false;
            if (node == nullptr)
                continue;
            const bool deleted = item.bDeleted || (node->u8State & kStateDeleted) != 0;
            if ((node->u16Attributes & kAttrDirectory) == 0) {
                if (!deleted)
                    u64Progress += CeilDiv(node->u64Size, clusterBytes);
                continue;
            }
            // Only folders whose first cluster is one of the volume's are followed.
            const uint32_t first = node->u32FirstCluster;
            if (first >= 2 && first < m_u32ClusterLimit && visited.GetBit(first) == 0)
                next.push_back({deleted, first, ClusterToSector(first), m_u32SectorsPerCluster});
        }
        if (fixedRoot)
            return true;
        const uint32_t following = NextCluster(cluster);
        if (following == 0)
            return true;
        sector = ClusterToSector(following);
    }
    return true;
}

// ---- tree, streams and saving

uint32_t KFatVolumeReader::BuildFileTree(KNodeTree* pTree)
{
    if (pTree == nullptr)
        return win32::kInvalidParameter;
    char line[64];
    std::snprintf(line, sizeof line, "file node count:%d", m_NodeTable.GetCount());
    AddCodeLine(line);
    AddCodeLine(MemoryStatusLine());
    uint32_t result = KBuildFileTree<tagFatFileNode, KFatFileNode>().Build(m_NodeTable, pTree, this);
    RemoveLastCodeLine();
    RemoveLastCodeLine();
    return result;
}

IOutStream* KFatVolumeReader::OpenStream(const tagFileNode* pRecord)
{
    constexpr uint16_t kNeeded = kFieldSize | kFieldAttributes;
    if (pRecord == nullptr || m_pVolumeIO == nullptr || (pRecord->u16FieldMask & kNeeded) != kNeeded ||
        (pRecord->u16Attributes & (kAttrCompressed | kAttrEncrypted | kAttrDirectory)) != 0 ||
        pRecord->u64Size == 0 || m_u32SectorsPerCluster == 0 || m_u32BytesPerSector == 0)
        return nullptr;
    uint32_t cluster = static_cast<const tagFatFileNode*>(pRecord)->u32FirstCluster;
    if (cluster < 2 || cluster >= m_u32ClusterLimit)
        return nullptr;
    const uint64_t clusterBytes = uint64_t{m_u32SectorsPerCluster} * m_u32BytesPerSector;
    const uint64_t clusters = CeilDiv(pRecord->u64Size, clusterBytes);
    auto* stream = new (std::nothrow) KOutStream(pRecord, m_pVolumeIO);
    if (stream == nullptr)
        return nullptr;
    try {
        // The chain while it lasts; where it ends early (a deleted file's entries are free), or turns back on
        // itself (a damaged FAT), the clusters that follow the last one. The loop test keeps two clusters only:
        // a marker moved to the current cluster at every power of two steps, which a looping chain meets again.
        StreamVector runs;
        uint32_t marker = cluster;
        uint64_t steps = 0;
        uint64_t nextMove = 1;
        for (uint64_t done = 0; done < clusters;) {
            runs.AddRun(ClusterToSector(cluster), m_u32SectorsPerCluster);
            if (++done == clusters)
                break;
            uint32_t following = NextCluster(cluster);
            if (following == marker)
                following = 0;
            if (++steps == nextMove) {
                marker = following;
                nextMove *= 2;
            }
            if (following == 0) {
                // Never past the data area: the stream ends short where the volume's clusters end.
                const uint64_t tail = ClusterToSector(cluster) + m_u32SectorsPerCluster;
                const uint64_t room = m_s64LastSector >= tail ? m_s64LastSector + 1 - tail : 0;
                const uint64_t wanted = (clusters - done) * m_u32SectorsPerCluster;
                if (room > 0)
                    runs.AddRun(tail, std::min(wanted, room));
                break;
            }
            cluster = following;
        }
        stream->SetBytesPerSector(m_u32BytesPerSector);
        stream->SetRuns(runs);
    } catch (const std::bad_alloc&) {
        delete stream;
        return nullptr;
    }
    return stream;
}

uint32_t KFatVolumeReader::SaveFile(const tagFileNode* pRecord, const std::string& strPath)
{
    ResetUnreadSectors();
    if (m_pVolumeIO == nullptr)
        return win32::kInvalidParameter;
    std::unique_ptr<IOutStream> stream(OpenStream(pRecord));
    if (stream == nullptr)
        return win32::kFunctionFailed;
    return SaveStreamToFile(stream.get(), pRecord, strPath, m_u32BytesPerSector);
}
