/*
 * Answers which run lists hold a given sector, or whether any does. Merged turns each list into
 * sorted, disjoint half-open spans; the KSectorOwnerIndex constructor cuts the sector line at
 * their ends and hangs each span in a tree over the slots between, which FindLeaf enters from the
 * bottom. KSectorUnion passes the same kind of spans to its running union.
 */
#include "kernel/fs/ntfs/ksectorindex.h"

#include <algorithm>

namespace {

struct Span {
    uint64_t first;
    uint64_t end;
};

uint64_t RunEnd(const tagStreamBlock& run)
{
    return run.u64FirstSector > UINT64_MAX - run.u32SectorCount ? UINT64_MAX
                                                                 : run.u64FirstSector + run.u32SectorCount;
}

// The real runs of a list, sorted and merged where they overlap or touch.
std::vector<Span> Merged(const StreamVector& runs)
{
    std::vector<Span> spans;
    for (const tagStreamBlock& run : runs)
        if (!run.IsSparse() && run.u32SectorCount != 0)
            spans.push_back({run.u64FirstSector, RunEnd(run)});
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.first < b.first; });
    std::vector<Span> out;
    for (const Span& s : spans) {
        // Sorted by start, a span can only meet the last one kept; the maximum matters when it
        // lies inside that one, as [4, 8) does in [0, 20).
        if (!out.empty() && s.first <= out.back().end)
            out.back().end = std::max(out.back().end, s.end);
        else
            out.push_back(s);
    }
    return out;
}

}  // namespace

KSectorOwnerIndex::KSectorOwnerIndex(const std::vector<const StreamVector*>& lists)
{
    std::vector<std::vector<Span>> merged;
    merged.reserve(lists.size());
    for (const StreamVector* runs : lists) {
        // A null list keeps an empty place, so later lists keep their numbers.
        merged.push_back(runs != nullptr ? Merged(*runs) : std::vector<Span>{});
        for (const Span& s : merged.back()) {
            m_Bounds.push_back(s.first);
            m_Bounds.push_back(s.end);
        }
    }
    std::sort(m_Bounds.begin(), m_Bounds.end());
    m_Bounds.erase(std::unique(m_Bounds.begin(), m_Bounds.end()), m_Bounds.end());
    if (m_Bounds.size() < 2) {
        m_Bounds.clear();
        return;
    }
    // Lists [0, 10) and [5, 20) give bounds 0, 5, 10, 20, so 3 slots and 4 leaves. The first list
    // lands on node 2, the second on leaves 5 and 6; sector 7 starts at leaf 5 and climbs through
    // 2, meeting both.
    const size_t slots = m_Bounds.size() - 1;
    m_Leaves = 1;
    while (m_Leaves < slots)
        m_Leaves <<= 1;
    // Each merged run [first, end) covers the slots between its bounds; it is kept at the O(log) tree nodes that
    // cover exactly those slots. Counted first, then filled.
    auto forEachNode = [&](const Span& s, auto&& visit) {
        auto slot = [&](uint64_t bound) {
            return static_cast<size_t>(std::lower_bound(m_Bounds.begin(), m_Bounds.end(), bound) - m_Bounds.begin());
        };
        for (size_t l = slot(s.first) + m_Leaves, r = slot(s.end) + m_Leaves; l < r; l >>= 1, r >>= 1) {
            if ((l & 1) != 0)
                visit(l++);
            if ((r & 1) != 0)
                visit(--r);
        }
    };
    std::vector<uint32_t> count(2 * m_Leaves + 1, 0);
    for (const std::vector<Span>& spans : merged)
        for (const Span& s : spans)
            forEachNode(s, [&](size_t node) { ++count[node]; });
    m_NodeStart.assign(2 * m_Leaves + 1, 0);
    for (size_t n = 1; n <= 2 * m_Leaves; ++n)
        m_NodeStart[n] = m_NodeStart[n - 1] + count[n - 1];
    m_Owners.resize(m_NodeStart[2 * m_Leaves]);
    // Write positions, one per node; the second walk visits the same nodes as the count, so each
    // node fills exactly its own range.
    std::vector<uint32_t> filled(m_NodeStart.begin(), m_NodeStart.end() - 1);
    for (size_t list = 0; list < merged.size(); ++list)
        for (const Span& s : merged[list])
            forEachNode(s, [&](size_t node) { m_Owners[filled[node]++] = static_cast<uint32_t>(list); });
}

bool KSectorOwnerIndex::FindLeaf(uint64_t u64Sector, size_t& node) const
{
    if (m_Bounds.empty() || u64Sector < m_Bounds.front() || u64Sector >= m_Bounds.back())
        return false;
    // A sector equal to a bound belongs to the slot that starts there. Gaps between runs have
    // slots too, with no owners.
    const auto slot =
        static_cast<size_t>(std::upper_bound(m_Bounds.begin(), m_Bounds.end(), u64Sector) - m_Bounds.begin()) - 1;
    node = slot + m_Leaves;
    return true;
}

void KSectorUnion::Add(const StreamVector& runs)
{
    for (const Span& s : Merged(runs))
        m_Runs.Add(s.first, s.end);
}

bool KSectorUnion::Holds(uint64_t u64Sector) const
{
    return m_Runs.Holds(u64Sector);
}
