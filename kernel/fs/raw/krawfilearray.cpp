/*
 * Keeps copies of hits in a vector up to a fixed bound and silently drops what it cannot take.
 */
#include "kernel/fs/raw/krawfilearray.h"

#include <new>

void KRawFileArray::Add(const tagRawFileHit* pHit)
{
    if (pHit == nullptr || m_Hits.size() >= kMaxHits)
        return;
    try {
        // A push_back that fails to allocate leaves the earlier hits intact.
        m_Hits.push_back(*pHit);
    } catch (const std::bad_alloc&) {
        // The hit is lost; the scan goes on.
    }
}

bool KRawFileArray::GetAt(int32_t nIndex, tagRawFileHit* pHit)
{
    if (pHit == nullptr || nIndex < 0 || static_cast<size_t>(nIndex) >= m_Hits.size())
        return false;
    *pHit = m_Hits[static_cast<size_t>(nIndex)];
    return true;
}
