/*
 * Keeps a reader's records in a block array and their names in a character pool, and converts the
 * table to and from its saved stream. The ways of adding a record all end in ReserveNode, which
 * takes the name's bytes before the record. In the stream a length-prefixed name precedes a
 * fixed-size block; the common fields of that block are handled here, the rest by the derived
 * table's EncodeTail and DecodeTail. Records point into the name pool, so Clear frees both
 * together.
 */
#include "kernel/fs/kfilenode.h"

#include <cstring>

#include "kernel/base/kstoragestream.h"
#include "kernel/base/lebytes.h"
#include "platform/stringtable.h"

namespace {
constexpr uint32_t kNamePoolBlock = 51200;
constexpr uint32_t kRecordBlockShift = 14;  // 16,384 records per block
// Sizes the stack buffers of Save and Load: 50 bytes for NTFS covers FAT (46) and signature scan
// (42). A table with a longer saved record must raise this, or those buffers overflow.
constexpr size_t kLargestSavedRecord = tagNtfsFileNode::kSavedSize;
}  // namespace

KFileNode::KFileNode(uint32_t u32MemorySize, uint32_t u32SavedSize)
    : m_Names(1, kNamePoolBlock), m_Records(u32MemorySize, kRecordBlockShift), m_u32SavedSize(u32SavedSize)
{
}

KFileNode::~KFileNode()
{
    Clear();
}

tagFileNode* KFileNode::ReserveNode(uint32_t nameLength, char*& name)
{
    // The limit also keeps nameLength + 1 from wrapping: 0xFFFFFFFF would otherwise ask the pool
    // for 0 bytes.
    if (nameLength > kMaxNodeNameLength)
        return nullptr;
    // The name comes first, so running out of memory here adds no record; if the record fails
    // instead, only some pool bytes stay unused until Clear.
    name = static_cast<char*>(m_Names.Alloc(static_cast<int32_t>(nameLength + 1)));
    if (name == nullptr)
        return nullptr;
    return static_cast<tagFileNode*>(m_Records.AppendUnwritten());
}

tagFileNode* KFileNode::AddNode(uint32_t nameLength)
{
    char* name = nullptr;
    auto* record = ReserveNode(nameLength, name);
    if (record == nullptr)
        return nullptr;
    // The element size, not sizeof(tagFileNode), so the fields of the derived record are zeroed
    // too.
    std::memset(record, 0, m_Records.GetElementSize());
    std::memset(name, 0, nameLength + 1);
    record->pName = name;
    return record;
}

tagFileNode* KFileNode::AddNamedNode(std::string_view name)
{
    name = name.substr(0, Utf8PrefixLength(name, kMaxNodeNameLength));
    tagFileNode* record = AddNode(static_cast<uint32_t>(name.size()));
    // AddNode zeroed size + 1 bytes, so copying a 5-byte name leaves the sixth byte as its
    // terminator.
    if (record != nullptr && !name.empty())
        std::memcpy(record->pName, name.data(), name.size());
    return record;
}

void KFileNode::Clear()
{
    m_Records.FreeAll();
    m_Names.FreeAll();
}

size_t KFileNode::GetAllocatedBytes() const
{
    // The pool's elements are single bytes, so blocks times elements per block is already a byte
    // count.
    return m_Records.GetAllocatedBytes() +
           m_Names.GetBlockCount() * static_cast<size_t>(m_Names.GetElementsPerBlock());
}

void KFileNode::EncodeRecord(const tagFileNode* r, uint8_t* out) const
{
    // Save reuses one buffer for its records; clearing it keeps bytes that no field writes from
    // carrying over the previous record.
    std::memset(out, 0, m_u32SavedSize);
    PutLE16(out + tagFileNode::kOffFieldMask, r->u16FieldMask);
    // An address has no meaning in a later run, so the slot is saved as 0. DecodeRecord skips it,
    // which keeps the name pointer AddNode has set.
    PutLE32(out + tagFileNode::kOffName, 0);
    PutLE64(out + tagFileNode::kOffSize, r->u64Size);
    PutLE64(out + tagFileNode::kOffCreated, r->u64Created);
    PutLE64(out + tagFileNode::kOffModified, r->u64Modified);
    PutLE16(out + tagFileNode::kOffAttributes, r->u16Attributes);
    out[tagFileNode::kOffState] = r->u8State;
    out[tagFileNode::kOffReserved] = r->u8Reserved;
    PutLE32(out + tagFileNode::kOffId, r->u32Id);
    PutLE32(out + tagFileNode::kOffParentId, r->u32ParentId);
    EncodeTail(r, out + tagFileNode::kSavedSize);
}

void KFileNode::DecodeRecord(const uint8_t* in, tagFileNode* r) const
{
    r->u16FieldMask = GetLE16(in + tagFileNode::kOffFieldMask);
    r->u64Size = GetLE64(in + tagFileNode::kOffSize);
    r->u64Created = GetLE64(in + tagFileNode::kOffCreated);
    r->u64Modified = GetLE64(in + tagFileNode::kOffModified);
    r->u16Attributes = GetLE16(in + tagFileNode::kOffAttributes);
    r->u8State = in[tagFileNode::kOffState];
    r->u8Reserved = in[tagFileNode::kOffReserved];
    r->u32Id = GetLE32(in + tagFileNode::kOffId);
    r->u32ParentId = GetLE32(in + tagFileNode::kOffParentId);
    DecodeTail(in + tagFileNode::kSavedSize, r);
}

uint32_t KFileNode::Save(IStorageManager* pStorage)
{
    KStorageWriter writer(pStorage);
    uint32_t n = m_Records.GetCount();
    if (!writer.U32(n))
        return 0;
    uint8_t saved[kLargestSavedRecord];
    for (uint32_t i = 0; i < n && writer.Ok(); ++i) {
        const tagFileNode* r = GetNode(i);
        // A record without a name is saved with length 0 and comes back with an empty name, not a
        // null one.
        size_t length = r->pName != nullptr ? std::strlen(r->pName) : 0;
        writer.U32(static_cast<uint32_t>(length));
        writer.Bytes(r->pName, length);
        EncodeRecord(r, saved);
        writer.Bytes(saved, m_u32SavedSize);
    }
    return writer.Ok() ? 1 : 0;
}

uint32_t KFileNode::Load(IStorageManager* pStorage)
{
    // The old contents go before the first read, so a failed load does not bring them back.
    Clear();
    KStorageReader reader(pStorage);
    uint32_t n = 0;
    if (!reader.U32(n))
        return 0;
    // Each record costs at least 4 + R bytes of the stream, so a count larger than the stream ends at its first
    // short read; nothing is allocated ahead of the records that arrive.
    char name[kMaxNodeNameLength + 1];
    uint8_t saved[kLargestSavedRecord];
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t length = 0;
        if (!reader.U32(length) || length > kMaxNodeNameLength)
            return 0;
        if (!reader.Bytes(name, length) || !reader.Bytes(saved, m_u32SavedSize))
            return 0;
        name[length] = 0;
        // Measured again because the saved bytes may hold a zero: a length of 4 with a zero at the
        // third byte gives a 2-byte name, and the strcpy below then writes just what was reserved.
        tagFileNode* r = AddNode(static_cast<uint32_t>(std::strlen(name)));
        if (r == nullptr)
            return 0;
        DecodeRecord(saved, r);
        std::strcpy(r->pName, name);
    }
    return 1;
}

void KNtfsFileNode::EncodeTail(const tagFileNode* pRecord, uint8_t* pTail) const
{
    PutLE64(pTail, m_SectorOf ? m_SectorOf(*static_cast<const tagNtfsFileNode*>(pRecord)) : 0);
}

void KNtfsFileNode::DecodeTail(const uint8_t*, tagFileNode*) const
{
}

void KFatFileNode::EncodeTail(const tagFileNode* pRecord, uint8_t* pTail) const
{
    PutLE32(pTail, static_cast<const tagFatFileNode*>(pRecord)->u32FirstCluster);
}

void KFatFileNode::DecodeTail(const uint8_t* pTail, tagFileNode* pRecord) const
{
    static_cast<tagFatFileNode*>(pRecord)->u32FirstCluster = GetLE32(pTail);
}

bool KFileNode::AddFixedFolders(std::string_view rootName, uint16_t fieldMask, uint8_t rootState, uint8_t lostState)
{
    auto add = [&](std::string_view name, uint8_t state, uint32_t id) {
        tagFileNode* node = AddNamedNode(name);
        if (node == nullptr)
            return false;
        node->u16FieldMask = fieldMask;
        node->u8State = state;
        node->u16Attributes = kAttrDirectory;
        node->u32Id = id;
        node->u32ParentId = kRootNodeId;
        return true;
    };
    const std::string lost = plat::LoadString(kIdsLostFiles);
    // The order matters: on an empty table the root becomes node 0 and "Lost Files" node 1, which
    // is where BuildTable expects it. If the first fails, the second is not tried.
    return add(rootName, rootState, kRootNodeId) &&
           add(lost.empty() ? "Lost Files" : lost, lostState, kLostFilesNodeId);
}
