/*
 * Holds what the file types share: a cached copy of each sector's first bytes, the copying out of
 * names, and the state of the file being followed. StartFile opens a file and Report passes it on,
 * with its size capped at the current limit. One cache serves all callers.
 */
#include "plugin/krawfiletype.h"

#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace {

// The heads of one buffer's sectors and the buffer they came from.
struct tagHeadsCache {
    bool bValid = false;
    const uint8_t* pData = nullptr;
    uint64_t u64FirstSector = 0;
    int32_t nSectorCount = 0;
    int32_t nBytesPerSector = 0;
    std::vector<uint8_t> heads;
};

tagHeadsCache& HeadsCache()
{
    static tagHeadsCache s_Cache;
    return s_Cache;
}

}  // namespace

// Puts the head of sector i at i * kBytes in one compact block. The returned pointer holds until a
// call with a different buffer refills that block.
const uint8_t* KSectorHeads::Get(const tagRawScanBuffer* pBuffer)
{
    if (pBuffer == nullptr || pBuffer->pData == nullptr || pBuffer->nSectorCount <= 0 ||
        pBuffer->nBytesPerSector <= 0)
        return nullptr;
    tagHeadsCache& cache = HeadsCache();
    if (cache.bValid && cache.pData == pBuffer->pData && cache.u64FirstSector == pBuffer->u64FirstSector &&
        cache.nSectorCount == pBuffer->nSectorCount && cache.nBytesPerSector == pBuffer->nBytesPerSector)
        return cache.heads.data();
    // The cache stays invalid until the refill is complete, so after a failed allocation the old
    // key can't match.
    cache.bValid = false;
    const auto count = static_cast<size_t>(pBuffer->nSectorCount);
    try {
        cache.heads.assign(count * kBytes, 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    const auto bytes = static_cast<size_t>(pBuffer->nBytesPerSector);
    // A sector shorter than kBytes is copied whole, and the rest of its slot stays zero.
    const size_t take = bytes < static_cast<size_t>(kBytes) ? bytes : static_cast<size_t>(kBytes);
    for (size_t i = 0; i < count; ++i)
        std::memcpy(cache.heads.data() + i * kBytes, pBuffer->pData + i * bytes, take);
    cache.bValid = true;
    cache.pData = pBuffer->pData;
    cache.u64FirstSector = pBuffer->u64FirstSector;
    cache.nSectorCount = pBuffer->nSectorCount;
    cache.nBytesPerSector = pBuffer->nBytesPerSector;
    return cache.heads.data();
}

// Get compares address and geometry, not contents, so new data read into the same memory under the
// same sector number needs this call first.
void KSectorHeads::Forget()
{
    HeadsCache().bValid = false;
}

void KRawTypeBase::CopyText(const char* pszText, char* pBuffer, int32_t nSize)
{
    if (pszText == nullptr || pBuffer == nullptr || nSize < 1)
        return;
    const size_t room = static_cast<size_t>(nSize) - 1;
    const size_t length = ::strnlen(pszText, room);
    std::memcpy(pBuffer, pszText, length);
    std::memset(pBuffer + length, 0, room - length);
}

void KRawTypeBase::GetName(char* pBuffer, int32_t nSize)
{
    CopyText(m_Facts.pszName, pBuffer, nSize);
}

void KRawTypeBase::GetExtension(char* pBuffer, int32_t nSize)
{
    CopyText(m_Facts.pszExtension, pBuffer, nSize);
}

// Works only for an object made with new, as the factory's are.
void KRawTypeBase::Release()
{
    delete this;
}

KRawFileType::KRawFileType(const tagRawTypeFacts& facts) : KRawTypeBase(facts)
{
    ResetState();
}

// This also drops a limit given to SetMaxFileSize, so Initiate has to come before that call.
void KRawFileType::ResetState()
{
    m_bInFile = false;
    m_s64StartSector = 0;
    m_s64Size = 0;
    m_s64MaxSize = m_Facts.s64DefaultMax;
}

int32_t KRawFileType::Initiate()
{
    ResetState();
    return 1;
}

void KRawFileType::SetMaxFileSize(uint64_t u64Max)
{
    constexpr uint64_t kLargest = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    // Without the clamp a larger value would turn negative and win the comparison in Report.
    m_s64MaxSize = static_cast<int64_t>(u64Max > kLargest ? kLargest : u64Max);
}

void KRawFileType::StartFile(uint64_t u64Sector, bool bInFile)
{
    m_s64StartSector = u64Sector;
    m_s64Size = 0;
    m_bInFile = bInFile;
}

void KRawFileType::Report(IRawFileArray* pHits, int64_t s64Size) const
{
    if (pHits == nullptr)
        return;
    // With the text type's default limit of 0x10000, a run of 100000 bytes is reported as 65536.
    const int64_t size = s64Size < m_s64MaxSize ? s64Size : m_s64MaxSize;
    const tagRawFileHit hit{m_s64StartSector, static_cast<uint64_t>(size)};
    pHits->Add(&hit);
}
