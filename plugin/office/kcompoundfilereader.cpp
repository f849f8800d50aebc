#include "plugin/office/kcompoundfilereader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "plugin/core/krawstreamreader.h"
#include "plugin/core/rawbytes.h"

namespace {

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint32_t kHeaderBytes = 512;
constexpr uint32_t kHeaderFatEntries = 109;
constexpr uint32_t kMaxTableSectors = 8192;     // DIFAT and FAT sectors read at most
constexpr uint32_t kMaxMiniFatSectors = 2048;
constexpr uint32_t kMaxStreamSize = 0x4000000;  // a larger stream makes its entry implausible
constexpr uint32_t kLargestFileOffset = 0x7FFFFFFF;
constexpr uint32_t kEntryBytes = 128;
constexpr uint32_t kMaxNameBytes = 64;
constexpr uint32_t kFreeSector = 0xFFFFFFFF;

// Special sector numbers that a directory entry may hold as its start: no stream, end of chain, a FAT sector.
bool IsSpecialStart(uint32_t start)
{
    return start == kFreeSector || start == 0xFFFFFFFE || start == 0xFFFFFFFD;
}

uint64_t SectorsFor(uint64_t bytes, uint64_t sectorSize)
{
    return (bytes + sectorSize - 1) / sectorSize;
}

}  // namespace

KCompoundFileReader::KCompoundFileReader(KRawStreamReader& stream, const char* const* pNames, size_t nNames)
    : m_Stream(stream), m_pNames(pNames), m_nNames(std::min(nNames, kMaxNames))
{
    if (!ReadHeader())
        return;
    // The tables grow with what is read; a candidate whose tables cannot be held is passed over.
    try {
        ReadDIFAT();
        ReadFAT();
        m_Visited.assign((m_Fat.size() + 7) / 8, 0);
        CountMiniFAT();
        ReadDirectory();
    } catch (const std::bad_alloc&) {
        m_bHeaderValid = false;
        return;
    }
    Estimate();
}

bool KCompoundFileReader::ReadHeader()
{
    uint8_t header[kHeaderBytes];
    if (!m_Stream.Read(header, sizeof header) || m_Stream.HadReadError())
        return false;
    const uint16_t minor = rawbytes::U16LE(header + 24);
    const uint16_t major = rawbytes::U16LE(header + 26);
    const uint16_t order = rawbytes::U16LE(header + 28);
    const uint16_t shift = rawbytes::U16LE(header + 30);
    const uint16_t miniShift = rawbytes::U16LE(header + 32);
    m_Header.u32FatSectors = rawbytes::U32LE(header + 44);
    m_Header.u32FirstDirectorySector = rawbytes::U32LE(header + 48);
    m_Header.u32FirstMiniFatSector = rawbytes::U32LE(header + 60);
    m_Header.u32MiniFatSectors = rawbytes::U32LE(header + 64);
    m_Header.u32FirstDifatSector = rawbytes::U32LE(header + 68);
    m_Header.u32DifatSectors = rawbytes::U32LE(header + 72);
    // Sectors of 512 or 4096 bytes and mini sectors of 64 are all the format knows.
    m_bHeaderValid = std::memcmp(header, kSignature, sizeof kSignature) == 0 && (order == 0xFFFE || order == 0xFEFF) &&
                     minor < 255 && major < 255 && (shift == 9 || shift == 12) && miniShift == 6 &&
                     m_Header.u32FatSectors >= m_Header.u32DifatSectors;
    if (!m_bHeaderValid)
        return false;
    m_u32SectorSize = 1u << shift;
    m_FatSectors.reserve(kHeaderFatEntries);
    for (uint32_t i = 0; i < kHeaderFatEntries; ++i)
        m_FatSectors.push_back(rawbytes::U32LE(header + 76 + 4 * i));
    return true;
}

bool KCompoundFileReader::ReadSector(uint32_t u32Sector)
{
    if (u32Sector > kLargestFileOffset / m_u32SectorSize)
        return false;
    m_Stream.Seek((static_cast<uint64_t>(u32Sector) + 1) * m_u32SectorSize);
    return m_Stream.Read(m_Sector, m_u32SectorSize) && !m_Stream.HadReadError();
}

void KCompoundFileReader::ReadDIFAT()
{
    if (m_Header.u32FirstDifatSector == 0 || m_Header.u32DifatSectors == 0)
        return;
    const uint32_t entries = m_u32SectorSize / 4;
    const uint32_t limit = std::min(m_Header.u32DifatSectors, kMaxTableSectors);
    uint32_t sector = m_Header.u32FirstDifatSector;
    for (uint32_t i = 0; i < limit && static_cast<int32_t>(sector) > 0; ++i) {
        if (!ReadSector(sector))
            break;
        // The last entry links to the next DIFAT sector: it names no FAT sector.
        for (uint32_t k = 0; k + 1 < entries; ++k)
            m_FatSectors.push_back(rawbytes::U32LE(m_Sector + 4 * k));
        ++m_u32DifatSectorsRead;
        sector = rawbytes::U32LE(m_Sector + 4 * (entries - 1));
    }
}

void KCompoundFileReader::ReadFAT()
{
    const uint32_t entries = m_u32SectorSize / 4;
    const size_t limit = std::min<size_t>({m_Header.u32FatSectors, m_FatSectors.size(), kMaxTableSectors});
    for (size_t i = 0; i < limit; ++i) {
        if (!ReadSector(m_FatSectors[i]))
            return;
        for (uint32_t k = 0; k < entries; ++k)
            m_Fat.push_back(rawbytes::U32LE(m_Sector + 4 * k));
    }
    m_bWholeFat = limit == m_Header.u32FatSectors;
}

bool KCompoundFileReader::IsChainSector(uint32_t u32Sector) const
{
    return u32Sector < m_Fat.size() && u32Sector <= kLargestFileOffset / m_u32SectorSize;
}

bool KCompoundFileReader::Visit(uint32_t u32Sector)
{
    uint8_t& byte = m_Visited[u32Sector / 8];
    const uint8_t bit = static_cast<uint8_t>(1u << (u32Sector % 8));
    if ((byte & bit) != 0)
        return false;
    byte = static_cast<uint8_t>(byte | bit);
    return true;
}

void KCompoundFileReader::CountMiniFAT()
{
    // Only how many MiniFAT sectors the file holds matters: follow their chain through the FAT.
    const uint32_t limit = std::min(m_Header.u32MiniFatSectors, kMaxMiniFatSectors);
    uint32_t sector = m_Header.u32FirstMiniFatSector;
    while (m_u32MiniFatSectors < limit && IsChainSector(sector) && Visit(sector)) {
        ++m_u32MiniFatSectors;
        sector = m_Fat[sector];
    }
}

void KCompoundFileReader::ReadDirectory()
{
    const uint64_t chainLimit = static_cast<uint64_t>(m_u32SectorSize / 4) * m_Header.u32FatSectors;
    uint32_t sector = m_Header.u32FirstDirectorySector;
    uint64_t n = 0;
    // Every directory sector is one the FAT describes, met once: a cycle in the FAT ends the walk at once.
    while (IsChainSector(sector) && Visit(sector) && ReadSector(sector)) {
        bool allBad = false;
        ReadEntries(allBad);
        if (allBad)
            break;
        sector = m_Fat[sector];
        if (static_cast<int32_t>(sector) <= 0 || n + 1 > chainLimit)
            break;
        ++n;
    }
}

void KCompoundFileReader::ReadEntries(bool& bAllBad)
{
    const uint32_t count = m_u32SectorSize / kEntryBytes;
    uint32_t bad = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = m_Sector + i * kEntryBytes;
        const uint32_t nameBytes = rawbytes::U16LE(entry + 64);
        if (nameBytes == 0 || nameBytes > kMaxNameBytes)
            continue;
        const uint8_t type = entry[66];
        const uint8_t colour = entry[67];
        const uint32_t start = rawbytes::U32LE(entry + 116);
        const uint32_t size = rawbytes::U32LE(entry + 120);
        if (NameIs(entry, nameBytes, "Root Entry"))
            m_u32RootEntrySize = size;
        const uint64_t startLimit = std::max<uint64_t>(m_Fat.size(), m_u32RootEntrySize);
        const bool plausible = (IsSpecialStart(start) || start < startLimit) &&
                               size <= kMaxStreamSize && colour <= 1 && type <= 5;
        if (!plausible) {
            m_bAllPlausible = false;
            ++bad;
            continue;
        }
        ++m_u32KeptEntries;
        m_u64StreamBytes += SectorsFor(size, m_u32SectorSize) * m_u32SectorSize;
        for (size_t k = 0; k < m_nNames; ++k)
            if (NameIs(entry, nameBytes, m_pNames[k]))
                m_u32Found |= 1u << k;
    }
    bAllBad = bad == count;
}

bool KCompoundFileReader::NameIs(const uint8_t* pEntry, uint32_t u32NameBytes, const char* pszName) const
{
    // The name's UTF-16 units up to its terminating zero, within the stated length.
    size_t units = u32NameBytes / 2;
    for (size_t i = 0; i < units; ++i) {
        if (rawbytes::U16LE(pEntry + 2 * i) == 0) {
            units = i;
            break;
        }
    }
    if (std::strlen(pszName) != units)
        return false;
    for (size_t i = 0; i < units; ++i) {
        const uint16_t unit = rawbytes::U16LE(pEntry + 2 * i);
        if (unit > 0x7F ||
            rawbytes::AsciiLower(static_cast<uint8_t>(unit)) != rawbytes::AsciiLower(static_cast<uint8_t>(pszName[i])))
            return false;
    }
    return true;
}

void KCompoundFileReader::Estimate()
{
    // Header, the sectors of the tables and of the directory, and every kept stream in whole sectors; at most
    // what the FAT read can describe, and exactly that when an entry looked wrong.
    const uint64_t g = m_u32SectorSize;
    const uint64_t fatSectors = m_Fat.size() / (g / 4);
    const uint64_t tables = static_cast<uint64_t>(m_u32DifatSectorsRead) + m_u32MiniFatSectors + fatSectors;
    const uint64_t directory = SectorsFor(static_cast<uint64_t>(m_u32KeptEntries) * kEntryBytes, g);
    const uint64_t estimate = kHeaderBytes + g * tables + g * directory + m_u64StreamBytes;
    const uint64_t described = g * m_Fat.size();
    if (!m_bAllPlausible) {
        m_s64Estimate = static_cast<int64_t>(described);
        return;
    }
    // The file ends with the last sector its FAT marks as used. The estimate counts every stream and table of
    // the directory (small streams twice) and the header as 512 bytes: an end beyond it, and beyond the rest of a
    // larger header sector, is not the file's own, and the estimate stands.
    const uint64_t end = UsedEnd();
    const bool own = end != 0 && end <= estimate + (g - kHeaderBytes) && end <= kLargestFileOffset;
    if (estimate > described) {
        // Small streams counted twice can take the estimate past everything a file of one or a few FAT sectors
        // describes (a document of 61 KiB, say, under a FAT of 64 KiB). When the whole FAT was read, it still
        // tells where the file ends; a FAT read only in part leaves what it describes.
        m_s64Estimate = static_cast<int64_t>(own && m_bWholeFat ? end : described);
        return;
    }
    m_s64Estimate = static_cast<int64_t>(own ? end : estimate);
}

uint64_t KCompoundFileReader::UsedEnd() const
{
    const size_t limit = std::min<size_t>(m_Fat.size(), kLargestFileOffset / m_u32SectorSize + 1);
    for (size_t i = limit; i > 0; --i)
        if (m_Fat[i - 1] != kFreeSector)
            return (static_cast<uint64_t>(i) + 1) * m_u32SectorSize;
    return 0;
}
