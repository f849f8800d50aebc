// Node records: one per file or folder a reader lists, kept in a KFileNode table.
//
// In memory the records are plain structs (the name is a pointer into the table's name pool). In a saved node
// table each record is written field by field at the offsets below, little-endian and packed, with the 4-byte
// name field written as 0: 42 bytes for the common prefix, 50 for NTFS, 46 for FAT, 42 for the signature scan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Bits of the field mask: a set bit says that the field holds a value.
enum FileNodeField : uint16_t {
    kFieldName = 0x01,
    kFieldSize = 0x02,
    kFieldAttributes = 0x04,
    kFieldCreated = 0x08,
    kFieldModified = 0x10,
    kFieldState = 0x80,
};

// Bits of the state byte.
enum FileNodeState : uint8_t {
    kStateLive = 0x01,
    kStateDeleted = 0x02,
    kStateRaw = 0x04,          // data: the contiguous sectors from the first-sector field, size bytes; no times
    kStateVirtual = 0x08,      // made by the program: "Lost Files" and the made-up folders
    kStateLocalTimes = 0x10,   // the times are local times
    kStateFatEntry = 0x20,
};

// Windows file attributes that the program tests.
constexpr uint16_t kAttrDirectory = 0x10;
constexpr uint16_t kAttrEncrypted = 0x40;
constexpr uint16_t kAttrCompressed = 0x800;

// Fixed nodes of every table: node 0 the root, node 1 the folder "Lost Files".
constexpr uint32_t kRootNodeId = 0;
constexpr uint32_t kLostFilesNodeId = 1;

// String-table ids of the names the program gives to folders of its own.
constexpr uint32_t kIdsLostFiles = 2101;     // "Lost Files"
constexpr uint32_t kIdsMadeUpFolder = 2102;  // "$Dir", followed by a five-digit number

// The longest name a table holds, in bytes, without its terminating zero: 255 UTF-16 units as UTF-8.
constexpr uint32_t kMaxNodeNameLength = 765;

struct tagFileNode {
    // Offsets of the saved record.
    static constexpr size_t kOffFieldMask = 0;
    static constexpr size_t kOffName = 2;
    static constexpr size_t kOffSize = 6;
    static constexpr size_t kOffCreated = 14;
    static constexpr size_t kOffModified = 22;
    static constexpr size_t kOffAttributes = 30;
    static constexpr size_t kOffState = 32;
    static constexpr size_t kOffReserved = 33;
    static constexpr size_t kOffId = 34;
    static constexpr size_t kOffParentId = 38;
    static constexpr size_t kSavedSize = 42;

    char* pName;              // zero-terminated, system code page (UTF-8); owned by the table's name pool
    uint64_t u64Size;         // bytes
    uint64_t u64Created;      // FILETIME; for a raw record (kStateRaw) the first sector of its data
    uint64_t u64Modified;     // FILETIME
    uint32_t u32Id;           // the record's id within its table
    uint32_t u32ParentId;     // id of the folder that holds it; 0 the root
    uint16_t u16FieldMask;    // FileNodeField bits
    uint16_t u16Attributes;
    uint8_t u8State;          // FileNodeState bits
    uint8_t u8Reserved;
};

// An NTFS record keeps nothing beyond the common fields: the volume sector of its FILE record, which its saved
// form holds at offset 42, follows from its id (the MFT record number) and the reader's $MFT runs.
struct tagNtfsFileNode : tagFileNode {
    static constexpr size_t kOffRecordSector = 42;
    static constexpr size_t kSavedSize = 50;
};

struct tagFatFileNode : tagFileNode {
    static constexpr size_t kOffFirstCluster = 42;
    static constexpr size_t kSavedSize = 46;
    uint32_t u32FirstCluster;
};

struct tagRawFileNode : tagFileNode {
    static constexpr size_t kSavedSize = 42;
};

// "Folder" always means field-mask bit 0x04 and attribute 0x10 together.
inline bool IsFolderRecord(const tagFileNode* r)
{
    return (r->u16FieldMask & kFieldAttributes) != 0 && (r->u16Attributes & kAttrDirectory) != 0;
}

// A record that counts in the totals: it has a size and attributes, and is not a folder.
inline bool IsCountedFileRecord(const tagFileNode* r)
{
    return (r->u16FieldMask & (kFieldSize | kFieldAttributes)) == (kFieldSize | kFieldAttributes) &&
           (r->u16Attributes & kAttrDirectory) == 0;
}

// The length of the longest prefix of a UTF-8 name that has at most max bytes and does not split a character.
inline size_t Utf8PrefixLength(std::string_view name, size_t max)
{
    if (name.size() <= max)
        return name.size();
    size_t n = max;
    while (n > 0 && (static_cast<uint8_t>(name[n]) & 0xC0) == 0x80)
        --n;
    return n;
}
