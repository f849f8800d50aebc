// A heap byte buffer of exactly the size asked for: the sector buffers of the kernel.
#pragma once

#include <cstddef>
#include <cstdint>

class KBuffer {
public:
    static constexpr size_t kAlignment = 64;

    KBuffer() = default;
    virtual ~KBuffer();
    KBuffer(const KBuffer&) = delete;
    KBuffer& operator=(const KBuffer&) = delete;

    // Frees what is held and allocates n bytes (contents undefined). Null when memory runs out; the buffer then
    // holds nothing.
    virtual uint8_t* Alloc(uint32_t n);
    virtual void Free();
    virtual uint8_t* GetBuffer() { return m_pBuffer; }
    // Unchecked: the caller keeps offset below GetLength().
    virtual uint8_t* GetAt(uint32_t offset) { return m_pBuffer + offset; }
    // Stores the byte when 0 <= index < length, else does nothing.
    virtual void SetAt(int32_t index, uint8_t value);
    virtual uint32_t GetLength() { return m_u32Length; }

private:
    uint8_t* m_pBuffer = nullptr;
    uint32_t m_u32Length = 0;
};
