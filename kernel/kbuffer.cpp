/*
 * Owns one heap byte array, whose recorded length bounds SetAt; each new allocation drops the old
 * contents first.
 */
#include "kernel/kbuffer.h"

#include <new>

KBuffer::~KBuffer()
{
    KBuffer::Free();
}

uint8_t* KBuffer::Alloc(uint32_t n)
{
    Free();
    // A request for 0 bytes still gives a non-null pointer, with length 0, so null means only that
    // memory ran out.
    m_pBuffer = new (std::nothrow) uint8_t[n == 0 ? 1 : n];
    m_u32Length = m_pBuffer != nullptr ? n : 0;
    return m_pBuffer;
}

void KBuffer::Free()
{
    delete[] m_pBuffer;
    m_pBuffer = nullptr;
    m_u32Length = 0;
}

void KBuffer::SetAt(int32_t index, uint8_t value)
{
    if (index >= 0 && static_cast<uint32_t>(index) < m_u32Length)
        m_pBuffer[index] = value;
}
