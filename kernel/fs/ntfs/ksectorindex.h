// Sector lookups over the $MFT runs of many candidates at once, so that the full scan's cost per record grows with
// the logarithm of the candidates rather than with their number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/base/kspanunion.h"
#include "kernel/fs/streamvector.h"

// Which run lists hold a sector. Each list's real runs are merged first (a list holds a sector once, however its
// runs overlap); the merged runs of all lists hang in a segment tree over their ends, so that a question costs the
// logarithm of the runs plus one step per list that holds the sector.
class KSectorOwnerIndex {
public:
    KSectorOwnerIndex() = default;
    // The lists are numbered by their place.
    explicit KSectorOwnerIndex(const std::vector<const StreamVector*>& lists);

    // Calls f(list number) for every list that holds the sector, each at most once.
    template <class F>
    void ForEachOwner(uint64_t u64Sector, F&& f) const
    {
        size_t node = 0;
        if (!FindLeaf(u64Sector, node))
            return;
        for (; node >= 1; node >>= 1)
            for (uint32_t k = m_NodeStart[node]; k < m_NodeStart[node + 1]; ++k)
                f(m_Owners[k]);
    }

private:
    bool FindLeaf(uint64_t u64Sector, size_t& node) const;

    std::vector<uint64_t> m_Bounds;      // the distinct first and end sectors of every merged run, ascending
    size_t m_Leaves = 0;                 // a power of two, at least the slots between the bounds
    std::vector<uint32_t> m_NodeStart;   // the owners of tree node n: m_Owners[m_NodeStart[n] .. m_NodeStart[n + 1])
    std::vector<uint32_t> m_Owners;
};

// The union of the real runs added so far, for asking whether any of them holds a sector as they keep coming.
class KSectorUnion {
public:
    void Add(const StreamVector& runs);
    bool Holds(uint64_t u64Sector) const;
    void Clear() { m_Runs.Clear(); }

private:
    KSpanUnion m_Runs;   // in sectors
};
