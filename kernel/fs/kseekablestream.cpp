/*
 * Keeps a read stream's size, position and name; Seek checks a target against the size before
 * storing it, and the getters accept a null output pointer.
 */
#include "kernel/fs/kseekablestream.h"

#include "kernel/base/debugtrace.h"
#include "platform/textconv.h"

uint32_t KSeekableStream::GetSize(uint64_t* pSize)
{
    if (pSize != nullptr)
        *pSize = m_u64Size;
    return kStreamOk;
}

uint32_t KSeekableStream::GetName(std::string* pName)
{
    if (pName != nullptr)
        *pName = m_strName;
    return kStreamOk;
}

uint32_t KSeekableStream::SetName(const std::string& name)
{
    m_strName = name;
    m_wstrName = plat::Utf8ToUtf16(name);
    // Only the UTF-16 form is cut; the UTF-8 name stays whole. A high surrogate as unit 519 has
    // lost its partner, leaving 518 units.
    if (m_wstrName.size() > kMaxWideName) {
        m_wstrName.resize(kMaxWideName);
        if (m_wstrName.back() >= 0xD800 && m_wstrName.back() <= 0xDBFF)
            m_wstrName.pop_back();  // never end on half a pair
    }
    return kStreamOk;
}

uint32_t KSeekableStream::Seek(uint32_t origin, int64_t offset, uint64_t* pNewPosition)
{
    int64_t base;
    switch (origin) {
    case kSeekBegin: base = 0; break;
    case kSeekCurrent: base = static_cast<int64_t>(m_u64Position); break;
    case kSeekEnd: base = m_u64Size > INT64_MAX ? INT64_MAX : static_cast<int64_t>(m_u64Size); break;
    // Returns before pNewPosition is written, so the caller's value stays as it was.
    default: return kStreamError;
    }
    int64_t target = 0;
    bool overflow = __builtin_add_overflow(base, offset, &target);
    if (pNewPosition != nullptr)
        *pNewPosition = static_cast<uint64_t>(target);
    // With size 100 and position 90, moving 20 from the current position gives 110: the position
    // stays 90, and 90 replaces the 110 already reported.
    if (!overflow && target >= 0 && static_cast<uint64_t>(target) <= m_u64Size) {
        m_u64Position = static_cast<uint64_t>(target);
        return kStreamOk;
    }
    if (pNewPosition != nullptr)
        *pNewPosition = m_u64Position;
    DebugTrace("s64NewPos>m_s64FileSize||s64NewPos<0\n");
    return kStreamShort;
}
