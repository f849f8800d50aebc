#include "plugin/krawfiletype.h"

#include <cstring>
#include <limits>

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

void KRawTypeBase::Release()
{
    delete this;
}

KRawFileType::KRawFileType(const tagRawTypeFacts& facts) : KRawTypeBase(facts)
{
    ResetState();
}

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
    const int64_t size = s64Size < m_s64MaxSize ? s64Size : m_s64MaxSize;
    const tagRawFileHit hit{m_s64StartSector, static_cast<uint64_t>(size)};
    pHits->Add(&hit);
}
