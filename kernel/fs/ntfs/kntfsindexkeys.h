// The index entries that the full scan keeps, small: 16 bytes an entry, the place of its block (sector, folder and
// whether it is the folder's first block) kept once per block in a table beside them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "kernel/fs/ntfs/tagntfsfilerecord.h"

class KNtfsIndexKeys {
public:
    static constexpr size_t kNone = SIZE_MAX;

    // At most maxKeys entries, and no more than maxBytes for the entries and the block table together.
    KNtfsIndexKeys(size_t maxKeys, size_t maxBytes) : m_MaxKeys(maxKeys), m_MaxBytes(maxBytes) {}

    // An entry of the block at sector s (u32IndexCluster holds the low 32 bits of the block's VCN). False when the
    // bounds are reached or memory runs out: the entry is not kept.
    bool Add(const tagNtfsFileRecord& key, uint64_t u64Sector);
    // Sorts the entries for Find (entries that match keep the order of their blocks).
    void Sort();
    // The first entry (after Sort) that describes the same file as the key (NtfsFileRecordEqual), or kNone.
    size_t Find(const tagNtfsFileRecord& key) const;

    size_t size() const { return m_Keys.size(); }
    bool empty() const { return m_Keys.empty(); }
    void Clear();
    // Bytes held for the entries and the block table.
    size_t Bytes() const;

    uint64_t Sector(size_t i) const { return Block(i).u64Sector; }
    uint64_t Parent(size_t i) const { return Block(i).u64ParentAndFirst >> 1; }
    // The entry lies in its folder's first index block (VCN 0).
    bool InFirstBlock(size_t i) const { return (Block(i).u64ParentAndFirst & 1) != 0; }
    // The record the entry names, or tagNtfsFileRecord::kUnknownRecord.
    uint64_t OwnRecord(size_t i) const;

    // What decides whether two keys describe the same file, as one number (equal keys give equal numbers).
    static uint64_t MatchOf(const tagNtfsFileRecord& key);

private:
    struct Key {
        uint64_t u64Match;
        uint32_t u32OwnRecord;   // UINT32_MAX: not known
        uint32_t u32Block;       // row of m_Blocks
    };
    struct BlockRow {
        uint64_t u64Sector;
        uint64_t u64ParentAndFirst;   // the 48-bit parent record, shifted left by one; bit 0: VCN 0
    };
    static_assert(sizeof(Key) == 16, "an index key stays 16 bytes");

    const BlockRow& Block(size_t i) const { return m_Blocks[m_Keys[i].u32Block]; }

    size_t m_MaxKeys;
    size_t m_MaxBytes;
    // Chunked: growing never copies what is held, so the peak stays at what the bounds allow.
    std::deque<Key> m_Keys;
    std::deque<BlockRow> m_Blocks;
};
