// The NTFS on-disk layouts the kernel reads, as named byte offsets. Read them through LeReader (kernel/lereader.h).
#pragma once

#include <cstdint>

namespace ntfs {

// Update sequence protection: the last 16-bit word of every 512-byte stride of a FILE or INDX record is replaced
// on disk by the update sequence number and kept in the record's update sequence array. The stride is 512 bytes
// whatever the sector size.
constexpr uint32_t kFixupStride = 512;

// Record and index-block sizes that a sound volume can have.
constexpr uint32_t kMinRecordSize = 512;
constexpr uint32_t kMaxRecordSize = 4096;
// True for a size of 512 to 4096 bytes that is a whole number of fixup strides.
constexpr bool IsPlausibleRecordSize(uint64_t size)
{
    return size >= kMinRecordSize && size <= kMaxRecordSize && size % kFixupStride == 0;
}

// The header shared by FILE and INDX records.
namespace multi_sector {
constexpr uint32_t kMagic = 0;          // 4 bytes: "FILE", "INDX"
constexpr uint32_t kUsaOffset = 4;      // u16: offset of the update sequence array
constexpr uint32_t kUsaCount = 6;       // u16: words in the array, the update sequence number first
}  // namespace multi_sector

// FILE record (one MFT entry) header.
namespace file_record {
constexpr uint32_t kLogSequence = 8;       // u64
constexpr uint32_t kSequence = 16;         // u16: reuse count
constexpr uint32_t kLinkCount = 18;        // u16
constexpr uint32_t kFirstAttribute = 20;   // u16: offset of the first attribute header
constexpr uint32_t kFlags = 22;            // u16: kInUse, kDirectory
constexpr uint32_t kBytesInUse = 24;       // u32: bytes used, up to and including the end marker
constexpr uint32_t kAllocatedSize = 28;    // u32: the record's size
constexpr uint32_t kBaseRecord = 32;       // u64: base record of an extension record, else 0
constexpr uint32_t kHeaderSize = 32;       // the fields above
constexpr uint32_t kMinUsaOffset = 42;     // where a sound update sequence array may start ...
constexpr uint32_t kMaxUsaOffset = 256;    // ... and where it may start at the latest
constexpr uint32_t kMaxUsaCount = 16;      // the number and one word for each stride of 8 KiB at most
constexpr uint16_t kInUse = 0x0001;
constexpr uint16_t kDirectory = 0x0002;
}  // namespace file_record

// Attribute header, common part and the two forms.
namespace attr {
constexpr uint32_t kType = 0;              // u32; kEnd ends the list
constexpr uint32_t kLength = 4;            // u32: whole attribute, header included
constexpr uint32_t kNonResident = 8;       // u8: 0 resident, else non-resident
constexpr uint32_t kNameLength = 9;        // u8: in UTF-16 units
constexpr uint32_t kNameOffset = 10;       // u16
constexpr uint32_t kFlags = 12;            // u16: kCompressed, kEncrypted, kSparse
constexpr uint32_t kId = 14;               // u16
// Resident form.
constexpr uint32_t kValueLength = 16;      // u32
constexpr uint32_t kValueOffset = 20;      // u16
constexpr uint32_t kResidentHeaderSize = 24;
// Non-resident form.
constexpr uint32_t kFirstVcn = 16;         // u64
constexpr uint32_t kLastVcn = 24;          // u64
constexpr uint32_t kRunListOffset = 32;    // u16: offset of the mapping pairs
constexpr uint32_t kCompressionUnit = 34;  // u16
constexpr uint32_t kAllocatedLength = 40;  // u64
constexpr uint32_t kDataSize = 48;         // u64
constexpr uint32_t kInitializedSize = 56;  // u64
constexpr uint32_t kNonResidentHeaderSize = 64;

constexpr uint16_t kCompressed = 0x0001;
constexpr uint16_t kEncrypted = 0x4000;
constexpr uint16_t kSparse = 0x8000;
}  // namespace attr

// Attribute types.
constexpr uint32_t kAttrStandardInformation = 0x10;
constexpr uint32_t kAttrAttributeList = 0x20;
constexpr uint32_t kAttrFileName = 0x30;
constexpr uint32_t kAttrVolumeName = 0x60;
constexpr uint32_t kAttrData = 0x80;
constexpr uint32_t kAttrIndexRoot = 0x90;
constexpr uint32_t kAttrIndexAllocation = 0xA0;
constexpr uint32_t kAttrLoggedUtilityStream = 0x100;  // the $EFS of an encrypted file
constexpr uint32_t kAttrEnd = 0xFFFFFFFF;

// $FILE_NAME value.
namespace file_name {
constexpr uint32_t kParent = 0;            // u64: parent reference (record number in the low 48 bits)
constexpr uint32_t kCreated = 8;           // u64 FILETIME
constexpr uint32_t kModified = 16;         // u64 FILETIME
constexpr uint32_t kRecordChanged = 24;    // u64 FILETIME
constexpr uint32_t kAccessed = 32;         // u64 FILETIME
constexpr uint32_t kAllocatedSize = 40;    // u64
constexpr uint32_t kDataSize = 48;         // u64
constexpr uint32_t kFlags = 56;            // u32: file attributes
constexpr uint32_t kNameLength = 64;       // u8: in UTF-16 units
constexpr uint32_t kNamespace = 65;        // u8: 0 POSIX, 1 Win32, 2 DOS, 3 Win32 and DOS
constexpr uint32_t kName = 66;             // UTF-16LE
constexpr uint8_t kNamespaceWin32 = 1;
constexpr uint32_t kFlagDirectory = 0x10000000;  // in kFlags: the name is a folder's
}  // namespace file_name

// INDX block: an index allocation block of a folder, protected like a FILE record. Its entries follow the
// header; the offsets of the entries and their ends count from kNodeHeader.
namespace index_block {
constexpr uint32_t kVcn = 16;              // u64: the block's number inside the folder's index allocation
constexpr uint32_t kNodeHeader = 24;
constexpr uint32_t kEntriesOffset = 24;    // u32, from kNodeHeader
constexpr uint32_t kBytesInUse = 28;       // u32, from kNodeHeader
constexpr uint32_t kAllocatedSize = 32;    // u32, from kNodeHeader: the block is this + kNodeHeader bytes
}  // namespace index_block

// An entry of an index block of file names.
namespace index_entry {
constexpr uint32_t kReference = 0;         // u64: the file's record (48 bits) and sequence number
constexpr uint32_t kLength = 8;            // u16: the whole entry
constexpr uint32_t kKey = 16;              // the $FILE_NAME value
}  // namespace index_entry

// Mapping pairs (run list) of a non-resident attribute: a header byte whose low half is the width of the length
// field and whose high half the width of the cluster-offset field, then the two fields; a 0 byte ends the list.
namespace run {
constexpr uint32_t kMaxFieldWidth = 4;     // wider fields are refused
}  // namespace run

// Boot sector fields used to find the file system.
namespace boot {
constexpr uint32_t kOemName = 3;           // 8 bytes: "NTFS    "
constexpr uint32_t kBytesPerSector = 11;   // u16
constexpr uint32_t kSectorsPerCluster = 13;  // u8
constexpr uint32_t kTotalSectors = 40;     // u64
constexpr uint32_t kMftCluster = 48;       // u64
constexpr uint32_t kMftMirrCluster = 56;   // u64
constexpr uint32_t kClustersPerRecord = 64;  // s8 in a u32
constexpr uint32_t kClustersPerIndex = 68;   // s8 in a u32
constexpr uint32_t kSerial = 72;           // u64
}  // namespace boot

// The volume file: MFT record 3 holds $VOLUME_NAME.
constexpr uint32_t kVolumeRecord = 3;

}  // namespace ntfs
