/*
 * Scans a buffer once for several subtypes and filters the kept hits by code for each of them.
 * ScanOwn reports through the sink, which stamps each hit with the code current at that moment. A
 * buffer is known by its first sector alone, so scanning the same one again needs a reset first.
 */
#include "plugin/core/krawsharedscanner.h"

#include <new>

KRawSharedScanner::KRawSharedScanner() : m_Sink(*this)
{
}

void KRawSharedScanner::ResetShared()
{
    m_s64LastFirstSector = kNoBuffer;
    m_Hits.clear();
    m_nCode = 0;
}

void KRawSharedScanner::ScanWithCode(const tagRawScanBuffer* pBuffer, IRawFileArray* pHits, int32_t nCode)
{
    if (pBuffer == nullptr)
        return;
    if (pBuffer->u64FirstSector != m_s64LastFirstSector) {
        m_s64LastFirstSector = pBuffer->u64FirstSector;
        m_Hits.clear();
        OnNewBuffer();
        ScanOwn(pBuffer);
    }
    if (pHits == nullptr)
        return;
    for (const tagRawSubtypeHit& kept : m_Hits)
        if (kept.nCode == nCode)
            pHits->Add(&kept.hit);
}

void KRawSharedScanner::KCodeSink::Add(const tagRawFileHit* pHit)
{
    if (pHit == nullptr)
        return;
    try {
        m_Owner.m_Hits.push_back(tagRawSubtypeHit{*pHit, m_Owner.m_nCode, m_Owner.TakeScannerHitEnd()});
    } catch (const std::bad_alloc&) {
        // Out of memory: the hit is lost, the scan goes on.
    }
}

bool KRawSharedScanner::KCodeSink::GetAt(int32_t nIndex, tagRawFileHit* pHit)
{
    if (pHit == nullptr || nIndex < 0 || static_cast<size_t>(nIndex) >= m_Owner.m_Hits.size())
        return false;
    *pHit = m_Owner.m_Hits[static_cast<size_t>(nIndex)].hit;
    return true;
}

int32_t KRawSubtypeFileType::Initiate()
{
    // Drops the kept hits and open file for every subtype on this scanner, so it belongs between
    // passes, not between two subtypes' turns.
    Scanner().ResetScanner();
    return 1;
}

void KRawSubtypeFileType::ScanThisFileType(const tagRawScanBuffer* pBuffer, IRawFileArray* pHits)
{
    KRawSharedScanner& scanner = Scanner();
    // The null list makes this call only scan; the loop below delivers the hits, because Add
    // cannot carry the end flag.
    scanner.ScanWithCode(pBuffer, nullptr, m_nCode);
    if (pBuffer == nullptr || pHits == nullptr)
        return;
    for (const tagRawSubtypeHit& kept : scanner.GetHits())
        if (kept.nCode == m_nCode)
            AddHit(pHits, kept.hit, kept.bEndConfirmed);
}
