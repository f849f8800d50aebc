// The node table: every record and name one reader lists, in table order (the index is the node number), and its
// stream inside a saved scan result.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

#include "kernel/base/idatastorage.h"
#include "kernel/base/iprogress.h"
#include "kernel/base/kblockarray.h"
#include "kernel/base/kmemorypool.h"
#include "kernel/fs/tagfilenode.h"

class KFileNode : public IDataStorage, public IProgress_Server {
public:
    ~KFileNode() override;
    KFileNode(const KFileNode&) = delete;
    KFileNode& operator=(const KFileNode&) = delete;

    // A new zeroed record whose name points at nameLength + 1 zeroed bytes for the caller to fill; null when memory
    // runs out, when the table is full (INT32_MAX records) or when nameLength is above kMaxNodeNameLength.
    tagFileNode* AddNode(uint32_t nameLength);
    // A new record named with a copy of the name (cut to kMaxNodeNameLength bytes at a character boundary).
    tagFileNode* AddNamedNode(std::string_view name);
    // AddNode with neither the record nor the name's nameLength + 1 bytes (at name) written: the caller writes
    // them all, the record's name pointer included, before anything reads the table.
    tagFileNode* ReserveNode(uint32_t nameLength, char*& name);
    // The two folders every listing starts with, both under the root id: the volume's root, named rootName, and
    // "Lost Files"; false when memory runs out.
    bool AddFixedFolders(std::string_view rootName, uint16_t fieldMask, uint8_t rootState, uint8_t lostState);
    // Record number index; null when the index is not below the count.
    tagFileNode* GetNode(uint32_t index) const
    {
        return index < m_Records.GetCount() ? static_cast<tagFileNode*>(m_Records.At(index)) : nullptr;
    }
    int32_t GetCount() const { return static_cast<int32_t>(m_Records.GetCount()); }
    // Frees every record and name.
    void Clear();

    // The node-table stream: u32 n, then n times u32 L, L name bytes, and the record's saved bytes. 1 success,
    // 0 failure. Load keeps the records read before a failure; it stops at the first short read and refuses a name
    // longer than kMaxNodeNameLength.
    uint32_t Load(IStorageManager* pStorage) override;
    uint32_t Save(IStorageManager* pStorage) override;

    // Bytes of a saved record of this table (50 NTFS, 46 FAT, 42 signature scan).
    uint32_t GetSavedRecordSize() const { return m_u32SavedSize; }
    // Bytes held by the record blocks and the name pool.
    size_t GetAllocatedBytes() const;

protected:
    KFileNode(uint32_t u32MemorySize, uint32_t u32SavedSize);
    // The fields of the saved record beyond the common 42 bytes.
    virtual void EncodeTail(const tagFileNode* pRecord, uint8_t* pTail) const = 0;
    virtual void DecodeTail(const uint8_t* pTail, tagFileNode* pRecord) const = 0;

private:
    void EncodeRecord(const tagFileNode* pRecord, uint8_t* pOut) const;
    void DecodeRecord(const uint8_t* pIn, tagFileNode* pRecord) const;

    KMemoryPool m_Names;
    KBlockArray m_Records;
    uint32_t m_u32SavedSize;
};

// The typed face of a table whose records are TRecord.
template <class TRecord>
class KFileNodeOf : public KFileNode {
public:
    TRecord* AddNode(uint32_t nameLength) { return static_cast<TRecord*>(KFileNode::AddNode(nameLength)); }
    TRecord* AddNamedNode(std::string_view name) { return static_cast<TRecord*>(KFileNode::AddNamedNode(name)); }
    TRecord* ReserveNode(uint32_t nameLength, char*& name)
    {
        return static_cast<TRecord*>(KFileNode::ReserveNode(nameLength, name));
    }
    TRecord* GetNode(uint32_t index) const { return static_cast<TRecord*>(KFileNode::GetNode(index)); }

protected:
    KFileNodeOf() : KFileNode(sizeof(TRecord), TRecord::kSavedSize) {}
};

class KNtfsFileNode : public KFileNodeOf<tagNtfsFileNode> {
public:
    // The second argument is ignored.
    tagNtfsFileNode* AddNode(uint32_t nameLength, uint32_t = 0) { return KFileNodeOf::AddNode(nameLength); }

    // The volume sector of a record's FILE record, from its id, for the saved form (the records keep no copy);
    // without it 0 is saved. A loaded record sector is not kept: the reader derives it again.
    void SetRecordSectors(std::function<uint64_t(const tagNtfsFileNode&)> sectorOf) { m_SectorOf = std::move(sectorOf); }

protected:
    void EncodeTail(const tagFileNode* pRecord, uint8_t* pTail) const override;
    void DecodeTail(const uint8_t* pTail, tagFileNode* pRecord) const override;

private:
    std::function<uint64_t(const tagNtfsFileNode&)> m_SectorOf;
};

class KFatFileNode : public KFileNodeOf<tagFatFileNode> {
protected:
    void EncodeTail(const tagFileNode* pRecord, uint8_t* pTail) const override;
    void DecodeTail(const uint8_t* pTail, tagFileNode* pRecord) const override;
};

class KRawFileNode : public KFileNodeOf<tagRawFileNode> {
protected:
    void EncodeTail(const tagFileNode*, uint8_t*) const override {}
    void DecodeTail(const uint8_t*, tagFileNode*) const override {}
};
