// The GUID partition table of a disk whose master boot record holds only a protective entry: the header at sector
// 1 (whichever the sector size), or, when that header or its entry array is damaged, the backup header at the
// disk's last sector. Each header and each entry array must match its CRC32; entries are bounded by the disk. Both
// the kernel's volume discovery and the stand-in mount manager read disks through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace plat {

// The IEEE 802.3 CRC32 (as zlib and the table computes it) of n bytes, continuing from crc.
uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc = 0);

// The MBR type byte of an entry that protects a GUID partition table.
constexpr uint8_t kMbrTypeProtective = 0xEE;

// True when sector 0 (at least 512 bytes) holds a partition table of one protective entry and no other.
bool IsProtectiveMbr(const uint8_t* pSector, size_t nSize);

// The kinds of partition this program knows by their type GUID.
enum class GptKind { Other, BasicData, EfiSystem, WindowsRecovery, LdmMetadata, LdmData };

struct GptEntry {
    GptKind kind = GptKind::Other;
    uint8_t mbrType = 0;      // the MBR type byte of its kind: 0x07, 0xEF, 0x27, 0x42 (both LDM kinds), 0xDA else
    uint64_t first = 0;       // first sector
    uint64_t length = 0;      // sectors, at least one; cut at the disk's end
    uint64_t attributes = 0;
};

// Reads count sectors from a sector of the disk into out (count x the sector size); false when that fails.
using SectorReader = std::function<bool(uint64_t first, uint32_t count, uint8_t* out)>;

// The used entries of the disk's table, in table order. False when neither the header at sector 1 nor a backup
// header passes its checks with its entry array; then nothing is listed. Entries that start past the disk's end
// or end before they start are left out.
bool ReadGuidPartitionTable(const SectorReader& read, uint64_t u64TotalSectors, uint32_t u32SectorSize,
                            std::vector<GptEntry>& entries);

// The kind of a 16-byte type GUID as it lies on disk, and the MBR type byte that stands for that kind.
GptKind GptKindOf(const uint8_t* pTypeGuid);
uint8_t GptMbrType(GptKind kind);

}  // namespace plat
