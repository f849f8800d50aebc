// The FAT on-disk layouts the kernel reads, as named byte offsets. Read them through LeReader (kernel/lereader.h).
#pragma once

#include <cstdint>

namespace fat {

// Boot sector (BIOS parameter block) fields.
namespace boot {
constexpr uint32_t kOemName = 3;              // 8 bytes
constexpr uint32_t kBytesPerSector = 11;      // u16
constexpr uint32_t kSectorsPerCluster = 13;   // u8
constexpr uint32_t kReservedSectors = 14;     // u16
constexpr uint32_t kFatCount = 16;            // u8
constexpr uint32_t kRootEntries = 17;         // u16 (FAT12/16)
constexpr uint32_t kTotalSectors16 = 19;      // u16
constexpr uint32_t kSectorsPerFat16 = 22;     // u16 (FAT12/16)
constexpr uint32_t kTotalSectors32 = 32;      // u32
constexpr uint32_t kSerial16 = 39;            // u32 (FAT12/16)
constexpr uint32_t kTypeText16 = 54;          // 8 bytes: "FAT12   ", "FAT16   "
constexpr uint32_t kSectorsPerFat32 = 36;     // u32 (FAT32)
constexpr uint32_t kRootCluster32 = 44;       // u32 (FAT32)
constexpr uint32_t kSerial32 = 67;            // u32 (FAT32)
constexpr uint32_t kTypeText32 = 82;          // 8 bytes: "FAT32   "
constexpr uint32_t kTypeTextLength = 8;
}  // namespace boot

// Directory entry (32 bytes).
namespace dir_entry {
constexpr uint32_t kSize = 32;
constexpr uint32_t kName = 0;                 // 11 bytes, 8.3 without the dot
constexpr uint32_t kNameLength = 11;
constexpr uint32_t kAttributes = 11;          // u8
constexpr uint32_t kCaseFlags = 12;           // u8: kLowerCaseBase, kLowerCaseExtension
constexpr uint32_t kCreateTime = 14;          // u16
constexpr uint32_t kCreateDate = 16;          // u16
constexpr uint32_t kAccessDate = 18;          // u16
constexpr uint32_t kClusterHigh = 20;         // u16
constexpr uint32_t kWriteTime = 22;           // u16
constexpr uint32_t kWriteDate = 24;           // u16
constexpr uint32_t kClusterLow = 26;          // u16
constexpr uint32_t kFileSize = 28;            // u32

constexpr uint8_t kDeleted = 0xE5;            // first name byte of a deleted entry
constexpr uint8_t kEndOfDirectory = 0x00;     // first name byte after the last entry
constexpr uint8_t kLowerCaseBase = 0x08;      // the short name's base is shown in lower case
constexpr uint8_t kLowerCaseExtension = 0x10; // and its extension
constexpr uint8_t kAttrVolumeLabel = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrReserved = 0x40;
constexpr uint8_t kAttrLongName = 0x0F;       // the whole attribute byte of a long-name entry
constexpr uint8_t kLongNameLast = 0x40;       // sequence-number flag of the last long-name entry
constexpr uint8_t kLongNameMaxSequence = 22;  // 22 entries of 13 units hold 255 characters and more
}  // namespace dir_entry

}  // namespace fat
