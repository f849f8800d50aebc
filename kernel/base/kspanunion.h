// A union of half-open spans [first, end) of 64-bit positions (sectors or bytes), kept apart and not touching, for
// asking whether the spans added so far hold a position or a whole span.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>

class KSpanUnion {
public:
    // Adds [first, end), joined with the spans it meets or touches. May throw std::bad_alloc.
    void Add(uint64_t first, uint64_t end)
    {
        auto it = m_Spans.upper_bound(first);
        if (it != m_Spans.begin() && std::prev(it)->second >= first)
            --it;
        while (it != m_Spans.end() && it->first <= end) {
            first = first < it->first ? first : it->first;
            end = end > it->second ? end : it->second;
            it = m_Spans.erase(it);
        }
        m_Spans.emplace(first, end);
    }
    // One span holds the position.
    bool Holds(uint64_t position) const
    {
        auto it = m_Spans.upper_bound(position);
        return it != m_Spans.begin() && position < std::prev(it)->second;
    }
    // One span holds all of [first, end).
    bool Covers(uint64_t first, uint64_t end) const
    {
        auto it = m_Spans.upper_bound(first);
        return it != m_Spans.begin() && std::prev(it)->second >= end;
    }
    // Forgets the spans that end before the position.
    void ForgetEndingBefore(uint64_t position)
    {
        while (!m_Spans.empty() && m_Spans.begin()->second < position)
            m_Spans.erase(m_Spans.begin());
    }
    // Forgets the first spans until at most count are left.
    void KeepLast(size_t count)
    {
        while (m_Spans.size() > count)
            m_Spans.erase(m_Spans.begin());
    }
    void Clear() { m_Spans.clear(); }

private:
    std::map<uint64_t, uint64_t> m_Spans;   // first -> one past the last
};
