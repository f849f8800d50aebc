/*
 * Reads just enough of a compound file, in memory, to name the streams directly below its root.
 * ReadHeader has to succeed first, since it sets the sector size, the sector count and the list of
 * FAT sectors that the chain walks rely on. RootChildren then joins the directory's sectors into
 * one buffer and walks the sibling tree, and FindRootStream compares the names of the stream
 * entries with the wanted ones. The file's bytes are borrowed, not copied, so they must outlive
 * the CCompoundFile object.
 */
#include "app/preview/compoundfileprobe.h"

#include <cstring>
#include <string>

namespace {

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr size_t kHeaderSize = 512;
constexpr size_t kHeaderDifatEntries = 109;
constexpr size_t kEntrySize = 128;
// Values from here up are markers, such as end of chain or free, and not sector numbers;
// ReadDirectory ends its walk on them.
constexpr uint32_t kMaxRegularSector = 0xFFFFFFFA;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr uint8_t kTypeStream = 2;
constexpr uint8_t kTypeRoot = 5;

uint16_t U16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t U32(const uint8_t* p)
{
    // Each byte is widened to unsigned before its shift, because a high byte moved up 24 bits
    // would not fit a signed int.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

class CCompoundFile {
public:
    CCompoundFile(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool ReadHeader()
    {
        if (m_data == nullptr || m_size < kHeaderSize || std::memcmp(m_data, kSignature, sizeof(kSignature)) != 0)
            return false;
        const uint16_t shift = U16(m_data + 0x1E);
        // The byte-order mark is stored as FE FF, which U16 reads as 0xFFFE. The shift may be 9 or
        // 12, for sectors of 512 or 4096 bytes.
        if (U16(m_data + 0x1C) != 0xFFFE || (shift != 9 && shift != 12))
            return false;
        // A file of 2048 bytes with shift 9 gives 2048 / 512 - 1 = 3 sectors, numbered 0 to 2. An
        // incomplete last sector is not counted, and the test below keeps a file shorter than one
        // sector from wrapping below zero.
        m_sectorSize = size_t{1} << shift;
        // Sector n starts at (n + 1) * sector size; the header fills sector -1.
        m_sectorCount = m_size / m_sectorSize > 0 ? m_size / m_sectorSize - 1 : 0;
        return ReadFatSectors();
    }

    // The root entry's children (a tree through the left and right siblings): their indices.
    bool RootChildren(std::vector<uint32_t>& children)
    {
        // Entry 0 has to be the root storage, because the walk starts from its child field.
        if (!ReadDirectory() || m_directory.size() < kEntrySize || m_directory[0x42] != kTypeRoot)
            return false;
        const size_t entryCount = m_directory.size() / kEntrySize;
        // Marks visited entries, so siblings that point back at each other cannot keep the walk
        // going or list an entry twice.
        std::vector<bool> seen(entryCount, false);
        // An explicit stack keeps a very lopsided tree off the call stack. A root without children
        // starts with kNoStream and gives success with an empty list.
        std::vector<uint32_t> pending{U32(m_directory.data() + 0x4C)};
        while (!pending.empty()) {
            const uint32_t index = pending.back();
            pending.pop_back();
            if (index == kNoStream || index >= entryCount || seen[index])
                continue;
            seen[index] = true;
            children.push_back(index);
            const uint8_t* entry = Entry(index);
            // Only the sibling links are followed. A storage's own child link at 0x4C is left
            // alone, so streams inside nested storages are not found.
            pending.push_back(U32(entry + 0x44));
            pending.push_back(U32(entry + 0x48));
        }
        return true;
    }

    // Does not check the index: pass one that RootChildren returned. The pointer holds until
    // m_directory grows.
    const uint8_t* Entry(uint32_t index) const { return m_directory.data() + size_t{index} * kEntrySize; }

private:
    const uint8_t* Sector(uint32_t sector) const
    {
        // A number below m_sectorCount means the whole sector lies inside the data, so callers can
        // read to its end without further checks.
        if (sector >= kMaxRegularSector || sector >= m_sectorCount)
            return nullptr;
        return m_data + (size_t{sector} + 1) * m_sectorSize;
    }

    // The FAT's sectors: the header's list, then the DIFAT chain, each bounded by what the file can hold.
    bool ReadFatSectors()
    {
        const uint32_t fatCount = U32(m_data + 0x2C);
        // Also limits how much memory a false count can make the list take.
        if (fatCount > m_sectorCount)
            return false;
        // The 109 entries from 0x4C end exactly at byte 512, the header's end. With fatCount at
        // 109 or less the DIFAT loop below does not run.
        for (size_t i = 0; i < kHeaderDifatEntries && m_fatSectors.size() < fatCount; ++i)
            m_fatSectors.push_back(U32(m_data + 0x4C + 4 * i));
        uint32_t difat = U32(m_data + 0x44);
        // The last four bytes of a DIFAT sector hold the next one's number, so a 512-byte sector
        // has 127 entries and the link at offset 508.
        const size_t perSector = m_sectorSize / 4 - 1;
        for (size_t steps = 0; m_fatSectors.size() < fatCount; ++steps) {
            const uint8_t* sector = Sector(difat);
            if (sector == nullptr || steps > m_sectorCount)
                return false;
            for (size_t i = 0; i < perSector && m_fatSectors.size() < fatCount; ++i)
                m_fatSectors.push_back(U32(sector + 4 * i));
            difat = U32(sector + 4 * perSector);
        }
        return true;
    }

    bool NextSector(uint32_t sector, uint32_t& next) const
    {
        // With 512-byte sectors a FAT sector holds 128 links: the one for sector 300 is in FAT
        // sector 300 / 128 = 2, at entry 44, byte 176.
        const size_t perSector = m_sectorSize / 4;
        const size_t fatIndex = sector / perSector;
        if (fatIndex >= m_fatSectors.size())
            return false;
        const uint8_t* fat = Sector(m_fatSectors[fatIndex]);
        if (fat == nullptr)
            return false;
        next = U32(fat + 4 * (sector % perSector));
        return true;
    }

    // The directory stream: its chain from the header's first sector, at most one visit per sector of the file.
    bool ReadDirectory()
    {
        uint32_t sector = U32(m_data + 0x30);
        for (size_t steps = 0; sector < kMaxRegularSector; ++steps) {
            const uint8_t* data = Sector(sector);
            if (data == nullptr || steps >= m_sectorCount)
                return false;
            // Whole sectors are appended, 4 or 32 entries each, so no directory entry is cut off
            // at the end.
            m_directory.insert(m_directory.end(), data, data + m_sectorSize);
            if (!NextSector(sector, sector))
                return false;
        }
        return !m_directory.empty();
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_sectorSize = 512;
    size_t m_sectorCount = 0;
    std::vector<uint32_t> m_fatSectors;
    std::vector<uint8_t> m_directory;
};

// The entry's name (UTF-16LE, its length in bytes with the terminator) as ASCII upper case; "" for a name with
// characters outside ASCII, which none of the names asked for has.
std::string EntryName(const uint8_t* entry)
{
    const uint16_t bytes = U16(entry + 0x40);
    // The name field takes the 64 bytes before its length, so a greater length would read beyond
    // it.
    if (bytes < 2 || bytes > 64 || bytes % 2 != 0)
        return std::string();
    std::string name;
    // Stops before the terminator: "WordDocument" has a length of 26 bytes and gives 12
    // characters.
    for (size_t i = 0; i + 2 < bytes; i += 2) {
        const uint16_t unit = U16(entry + i);
        if (unit == 0 || unit > 0x7F)
            return std::string();
        const char c = static_cast<char>(unit);
        name += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return name;
}

// Folds the same letters as EntryName, independent of locale, so both sides compare equal.
std::string Upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

}  // namespace

bool CCompoundFileProbe::IsCompoundFile(const uint8_t* data, size_t size)
{
    return CCompoundFile(data, size).ReadHeader();
}

int CCompoundFileProbe::FindRootStream(const uint8_t* data, size_t size, const std::vector<std::string_view>& names)
{
    CCompoundFile file(data, size);
    std::vector<uint32_t> children;
    if (!file.ReadHeader() || !file.RootChildren(children))
        return -1;
    std::vector<std::string> streams;
    for (uint32_t index : children) {
        const uint8_t* entry = file.Entry(index);
        // A storage with a wanted name does not count.
        if (entry[0x42] == kTypeStream)
            streams.push_back(EntryName(entry));
    }
    // The caller's order decides, not the directory's: for "Workbook", "Book" and a file holding
    // both, the result is 0.
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string wanted = Upper(names[i]);
        for (const std::string& stream : streams) {
            // An empty wanted name would otherwise match the "" that EntryName gives for an
            // unusable name.
            if (!wanted.empty() && stream == wanted)
                return static_cast<int>(i);
        }
    }
    return -1;
}
