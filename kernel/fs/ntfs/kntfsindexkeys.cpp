/*
 * Packs index entries into 16-byte keys that point to shared block rows, and finds them by a
 * 64-bit match number. Add fills both tables within the limits. Find is a binary search, so Sort
 * must run first, and again after a later Add.
 */
#include "kernel/fs/ntfs/kntfsindexkeys.h"

#include <algorithm>
#include <new>

namespace {

constexpr uint64_t kParentMask = 0x0000FFFFFFFFFFFFULL;

uint64_t Mix(uint64_t h, uint64_t v)
{
    h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 29;
    return h;
}

}  // namespace

uint64_t KNtfsIndexKeys::MatchOf(const tagNtfsFileRecord& key)
{
    // The fields and steps that NtfsFileRecordCompare compares.
    uint64_t h = 0;
    h = Mix(h, key.u64ParentRecord);
    h = Mix(h, key.u64Size);
    // Times are cut to steps of 1000 units, so 1000 and 1999 both give 1 and still match.
    h = Mix(h, static_cast<uint64_t>(static_cast<int64_t>(key.u64Created) / 1000));
    h = Mix(h, static_cast<uint64_t>(static_cast<int64_t>(key.u64Modified) / 1000));
    h = Mix(h, key.u64NameHash);
    return Mix(h, key.u32Attributes);
}

size_t KNtfsIndexKeys::Bytes() const
{
    return m_Keys.size() * sizeof(Key) + m_Blocks.size() * sizeof(BlockRow);
}

bool KNtfsIndexKeys::Add(const tagNtfsFileRecord& key, uint64_t u64Sector)
{
    if (m_Keys.size() >= m_MaxKeys)
        return false;
    // Parent 5 with VCN 0 packs to 11, and with VCN 4 to 10; the mask leaves room for the shift.
    const uint64_t parentAndFirst = ((key.u64ParentRecord & kParentMask) << 1) | (key.u32IndexCluster == 0 ? 1 : 0);
    // Only the last row is compared, so a block's entries must arrive together to share one row.
    const bool newRow = m_Blocks.empty() || m_Blocks.back().u64Sector != u64Sector ||
                        m_Blocks.back().u64ParentAndFirst != parentAndFirst;
    if (Bytes() + sizeof(Key) + (newRow ? sizeof(BlockRow) : 0) > m_MaxBytes ||
        (newRow && m_Blocks.size() >= UINT32_MAX))
        return false;
    try {
        if (newRow)
            m_Blocks.push_back(BlockRow{u64Sector, parentAndFirst});
        const uint32_t own = key.u64OwnRecord < UINT32_MAX ? static_cast<uint32_t>(key.u64OwnRecord) : UINT32_MAX;
        m_Keys.push_back(Key{MatchOf(key), own, static_cast<uint32_t>(m_Blocks.size() - 1)});
    } catch (const std::bad_alloc&) {
        // A row pushed before the failure stays, and the next entry of that block reuses it.
        return false;
    }
    return true;
}

void KNtfsIndexKeys::Sort()
{
    // Sorting in place: no buffer as large as the entries beside them.
    std::sort(m_Keys.begin(), m_Keys.end(), [](const Key& a, const Key& b) {
        return a.u64Match != b.u64Match ? a.u64Match < b.u64Match : a.u32Block < b.u32Block;
    });
}

size_t KNtfsIndexKeys::Find(const tagNtfsFileRecord& key) const
{
    const uint64_t match = MatchOf(key);
    // Lands on the first of equal numbers, which Sort gave the lowest block row.
    auto it = std::lower_bound(m_Keys.begin(), m_Keys.end(), match,
                               [](const Key& k, uint64_t m) { return k.u64Match < m; });
    return it != m_Keys.end() && it->u64Match == match ? static_cast<size_t>(it - m_Keys.begin()) : kNone;
}

uint64_t KNtfsIndexKeys::OwnRecord(size_t i) const
{
    return m_Keys[i].u32OwnRecord == UINT32_MAX ? tagNtfsFileRecord::kUnknownRecord : m_Keys[i].u32OwnRecord;
}

void KNtfsIndexKeys::Clear()
{
    // Swapping with an empty deque gives the memory back, which clear() need not do.
    std::deque<Key>().swap(m_Keys);
    std::deque<BlockRow>().swap(m_Blocks);
}
