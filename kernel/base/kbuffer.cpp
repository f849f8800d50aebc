#include "kernel/base/kbuffer.h"

#include <new>

KBuffer::~KBuffer()
{
    KBuffer::Free();
}

uint8_t* KBuffer::Alloc(uint32_t n)
{
    Free();
    // Cache-line aligned: the system copies sectors into a misaligned buffer several times slower.
    m_pBuffer = static_cast<uint8_t*>(::operator new[](n == 0 ? 1 : n, std::align_val_t{kAlignment}, std::nothrow));
    m_u32Length = m_pBuffer != nullptr ? n : 0;
    return m_pBuffer;
}

void KBuffer::Free()
{
    ::operator delete[](m_pBuffer, std::align_val_t{kAlignment});
    m_pBuffer = nullptr;
    m_u32Length = 0;
}

void KBuffer::SetAt(int32_t index, uint8_t value)
{
    if (index >= 0 && static_cast<uint32_t>(index) < m_u32Length)
        m_pBuffer[index] = value;
}
