/*
 * Reads and verifies a GUID partition table through a caller's sector reader.
 * ReadGuidPartitionTable tries up to three header positions in turn, and ReadTableAt does the work
 * for each: it checks the header, then its entry array, and converts the entries only once both
 * have passed. CRC32 and type lookup are helpers that other code can use as well. The lookup
 * tables are built on first use and stay constant after that.
 */
#include "platform/guidpartitiontable.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace plat {
namespace {

// The header.
constexpr char kSignature[] = "EFI PART";
// Byte offsets within the header sector; the numbers there are little-endian.
constexpr size_t kHeaderSizeField = 12;
constexpr size_t kHeaderCrcField = 16;
constexpr size_t kMyLbaField = 24;
constexpr size_t kAlternateLbaField = 32;
constexpr size_t kFirstUsableField = 40;
constexpr size_t kLastUsableField = 48;
constexpr size_t kEntryArrayLbaField = 72;
constexpr size_t kEntryCountField = 80;
constexpr size_t kEntrySizeField = 84;
constexpr size_t kEntryArrayCrcField = 88;
// Reaches just past the last field read here: the array CRC at 88 plus its 4 bytes.
constexpr uint32_t kMinHeaderSize = 92;

// An entry.
constexpr size_t kEntryTypeGuid = 0;
constexpr size_t kEntryFirstLba = 32;
constexpr size_t kEntryLastLba = 40;
constexpr size_t kEntryAttributes = 48;
constexpr uint32_t kMinEntrySize = 128;
constexpr uint32_t kMaxEntrySize = 4096;
// Tables hold 128 entries of 128 bytes; no array larger than this is read.
constexpr uint64_t kMaxEntryArrayBytes = 1 << 20;

// Four entries of 16 bytes from 446 end at 510, where the 55 AA mark begins.
constexpr size_t kMbrTable = 446;
constexpr size_t kMbrEntrySize = 16;

uint32_t Le32(const uint8_t* p)
{
    // The casts come before the shifts because a byte promotes to int, and 0x80 shifted by 24
    // would not fit in one.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint64_t Le64(const uint8_t* p)
{
    return static_cast<uint64_t>(Le32(p)) | static_cast<uint64_t>(Le32(p + 4)) << 32;
}

const std::array<uint32_t, 256>& CrcTable()
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            // Eight steps, one for each bit, of the reflected polynomial; the table lets Crc32
            // take a whole byte at a time.
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

// A GUID in its text form ("EBD0A0A2-B9E5-...") as its 16 bytes on disk: the first three groups little-endian.
std::array<uint8_t, 16> GuidBytes(const char* text)
{
    auto hex = [](char c) -> uint8_t {
        // Setting bit 0x20 turns capitals into small letters, so 'C' gives 12. Characters that are
        // not hex digits are not detected.
        return static_cast<uint8_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    };
    std::array<uint8_t, 16> in{};
    size_t n = 0;
    for (const char* p = text; *p != 0 && n < 16; ++p) {
        if (*p == '-')
            continue;
        // Takes two digits per round: the extra step below and the loop's own together move past
        // both.
        in[n++] = static_cast<uint8_t>(hex(p[0]) << 4 | hex(p[1]));
        ++p;
    }
    // For example, the text "EBD0A0A2" becomes the bytes A2 A0 D0 EB; the last two groups keep
    // their order.
    return {in[3], in[2], in[1], in[0], in[5], in[4], in[7], in[6],
            in[8], in[9], in[10], in[11], in[12], in[13], in[14], in[15]};
}

struct KnownType {
    GptKind kind;
    std::array<uint8_t, 16> guid;
};

const std::array<KnownType, 5>& KnownTypes()
{
    static const std::array<KnownType, 5> types = {{
        {GptKind::BasicData, GuidBytes("EBD0A0A2-B9E5-4433-87C0-68B6B72699C7")},
        {GptKind::EfiSystem, GuidBytes("C12A7328-F81F-11D2-BA4B-00A0C93EC93B")},
        {GptKind::WindowsRecovery, GuidBytes("DE94BBA4-06D1-4D40-A16A-BFD50179D6AC")},
        {GptKind::LdmMetadata, GuidBytes("5808C8AA-7E8F-42E0-85D2-E1E90434CFB3")},
        {GptKind::LdmData, GuidBytes("AF9B60A0-1431-4F62-BC68-3311714A69AD")},
    }};
    return types;
}

// One header and its entry array, read from a sector and checked; false when either does not pass.
bool ReadTableAt(const SectorReader& read, uint64_t lba, uint64_t total, uint32_t bps, std::vector<GptEntry>& out,
                 uint64_t& alternate)
{
    alternate = 0;
    if (lba >= total)
        return false;
    std::vector<uint8_t> sector;
    try {
        sector.assign(bps, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!read(lba, 1, sector.data()) || std::memcmp(sector.data(), kSignature, 8) != 0)
        return false;
    const uint32_t headerSize = Le32(sector.data() + kHeaderSizeField);
    // The upper bound keeps the checksum within the one sector that was read.
    if (headerSize < kMinHeaderSize || headerSize > bps)
        return false;
    const uint32_t headerCrc = Le32(sector.data() + kHeaderCrcField);
    // The checksum is defined with its own field as zero, so the stored value is taken out first.
    // The header must also name the sector it was read from, which rejects a copy lying elsewhere.
    std::memset(sector.data() + kHeaderCrcField, 0, 4);
    if (Crc32(sector.data(), headerSize) != headerCrc || Le64(sector.data() + kMyLbaField) != lba)
        return false;
    // Set as soon as the header is verified, so a header whose entry array is damaged still tells
    // the caller where the backup is.
    alternate = Le64(sector.data() + kAlternateLbaField);
    if (Le64(sector.data() + kFirstUsableField) > Le64(sector.data() + kLastUsableField))
        return false;

    // The entry array: whole entries of 128 x 2^n bytes, inside the disk.
    const uint64_t arrayLba = Le64(sector.data() + kEntryArrayLbaField);
    // Held in 64 bits so that count * entrySize cannot wrap before it is compared with the limit.
    const uint64_t count = Le32(sector.data() + kEntryCountField);
    const uint32_t entrySize = Le32(sector.data() + kEntrySizeField);
    const uint32_t arrayCrc = Le32(sector.data() + kEntryArrayCrcField);
    if (entrySize < kMinEntrySize || entrySize > kMaxEntrySize || (entrySize & (entrySize - 1)) != 0 ||
        count * entrySize > kMaxEntryArrayBytes)
        return false;
    const uint64_t bytes = count * entrySize;
    // Rounded up to whole sectors: 128 entries of 128 bytes are 16384 bytes, which is 32 sectors
    // of 512 or 4 of 4096.
    const uint64_t sectors = (bytes + bps - 1) / bps;
    // Compared by subtraction, since arrayLba + sectors could overflow with a huge arrayLba.
    if (arrayLba >= total || sectors > total - arrayLba)
        return false;
    std::vector<uint8_t> array;
    try {
        array.assign(static_cast<size_t>(sectors) * bps, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // A table of no entries reads nothing and passes only with a stored CRC of 0, the checksum of
    // no bytes.
    if (sectors != 0 && !read(arrayLba, static_cast<uint32_t>(sectors), array.data()))
        return false;
    // Covers the entries alone, not the padding up to the end of the last sector.
    if (Crc32(array.data(), static_cast<size_t>(bytes)) != arrayCrc)
        return false;

    out.clear();
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* e = array.data() + i * entrySize;
        static const uint8_t unused[16] = {};
        // A type GUID of all zeros marks an unused slot.
        if (std::memcmp(e + kEntryTypeGuid, unused, 16) == 0)
            continue;
        const uint64_t first = Le64(e + kEntryFirstLba);
        const uint64_t last = Le64(e + kEntryLastLba);
        // A bad range drops this entry only; the rest of the table stays valid.
        if (first > last || first >= total)
            continue;
        GptEntry entry;
        entry.kind = GptKindOf(e + kEntryTypeGuid);
        entry.mbrType = GptMbrType(entry.kind);
        entry.first = first;
        // The last sector is inclusive: 2048 to 4095 is 2048 sectors. On a disk of 4000 sectors
        // the end is cut to 3999, leaving 1952.
        entry.length = std::min(last, total - 1) - first + 1;
        entry.attributes = Le64(e + kEntryAttributes);
        out.push_back(entry);
    }
    return true;
}

}  // namespace

// Inverting on entry and on exit cancels out between calls, so data can be summed in pieces by
// passing the previous result as crc.
uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc)
{
    const std::array<uint32_t, 256>& table = CrcTable();
    crc = ~crc;
    for (size_t i = 0; i < n; ++i)
        crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Empty entries may stand beside the protective one, but any other type makes the result false, so
// a table mixing real partitions with it is not accepted. The 55 AA mark is left to the caller.
bool IsProtectiveMbr(const uint8_t* pSector, size_t nSize)
{
    if (pSector == nullptr || nSize < 512)
        return false;
    int protective = 0;
    for (size_t i = 0; i < 4; ++i) {
        const uint8_t* e = pSector + kMbrTable + kMbrEntrySize * i;
        if (e[0] != 0x00 && e[0] != 0x80)
            return false;
        if (e[4] == kMbrTypeProtective)
            ++protective;
        else if (e[4] != 0)
            return false;
    }
    return protective == 1;
}

GptKind GptKindOf(const uint8_t* pTypeGuid)
{
    for (const KnownType& type : KnownTypes()) {
        if (std::memcmp(pTypeGuid, type.guid.data(), 16) == 0)
            return type.kind;
    }
    return GptKind::Other;
}

uint8_t GptMbrType(GptKind kind)
{
    switch (kind) {
    case GptKind::BasicData: return 0x07;
    case GptKind::EfiSystem: return 0xEF;
    case GptKind::WindowsRecovery: return 0x27;
    case GptKind::LdmMetadata:
    case GptKind::LdmData: return 0x42;
    case GptKind::Other: break;
    }
    return 0xDA;   // data of no file system this program knows
}

bool ReadGuidPartitionTable(const SectorReader& read, uint64_t u64TotalSectors, uint32_t u32SectorSize,
                            std::vector<GptEntry>& entries)
{
    entries.clear();
    // With fewer than two sectors there is no sector 1. The lower size limit also guarantees that
    // the fixed header offsets lie inside the sector buffer.
    if (u32SectorSize < 512 || u32SectorSize > 65536 || u64TotalSectors < 2)
        return false;
    // The primary header; then the backup where the primary says it is, and at the disk's last sector (an image
    // cut short or grown keeps its backup elsewhere than at its end).
    uint64_t alternate = 0;
    if (ReadTableAt(read, 1, u64TotalSectors, u32SectorSize, entries, alternate))
        return true;
    uint64_t ignored = 0;
    // Skips 0, which means no verified primary header, and 1, the primary itself. The last sector
    // is left to the next attempt so that it is not read twice.
    if (alternate > 1 && alternate < u64TotalSectors - 1 &&
        ReadTableAt(read, alternate, u64TotalSectors, u32SectorSize, entries, ignored))
        return true;
    if (ReadTableAt(read, u64TotalSectors - 1, u64TotalSectors, u32SectorSize, entries, ignored))
        return true;
    entries.clear();
    return false;
}

}  // namespace plat
