// The list that a file type adds its hits to during one buffer of a deep scan.
#pragma once

#include <cstdint>
#include <vector>

#include "contract/rawcontract.h"

class KRawFileArray : public IRawFileArray {
public:
    // A type may add at most this many hits between two Clear calls; more are dropped. A buffer of sectors holds
    // far fewer files than this, so only a runaway detector meets the bound.
    static constexpr size_t kMaxHits = size_t(1) << 20;

    KRawFileArray() = default;
    virtual ~KRawFileArray() = default;

    void Clear() override { m_Hits.clear(); }
    // Appends a copy; a null hit, one past the bound, or one that finds no memory is dropped.
    void Add(const tagRawFileHit* pHit) override;
    int32_t GetCount() override { return static_cast<int32_t>(m_Hits.size()); }
    // False when the index is out of range or pHit is null.
    bool GetAt(int32_t nIndex, tagRawFileHit* pHit) override;

private:
    std::vector<tagRawFileHit> m_Hits;
};
