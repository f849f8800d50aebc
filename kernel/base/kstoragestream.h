// Checked little-endian readers and writers over an IStorageManager: every saved state goes through them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/base/kstoragemanager.h"

// Writes numbers and bytes one after another. The first write that the storage does not take in full marks the
// writer failed; nothing after it is written.
class KStorageWriter {
public:
    explicit KStorageWriter(IStorageManager* pStorage) : m_pStorage(pStorage), m_bOk(pStorage != nullptr) {}

    bool U8(uint8_t v) { return Bytes(&v, 1); }
    bool U16(uint16_t v);
    bool U32(uint32_t v);
    bool U64(uint64_t v);
    bool Bytes(const void* p, size_t n);

    bool Ok() const { return m_bOk; }

private:
    template <class T>
    bool Number(T v);

    IStorageManager* m_pStorage;
    bool m_bOk;
};

// Reads numbers and bytes one after another. The first read that does not deliver every byte asked for marks the
// reader failed (the value is then 0, or the bytes zero); nothing after it is read.
class KStorageReader {
public:
    explicit KStorageReader(IStorageManager* pStorage) : m_pStorage(pStorage), m_bOk(pStorage != nullptr) {}

    bool U8(uint8_t& v) { return Bytes(&v, 1); }
    bool U16(uint16_t& v);
    bool U32(uint32_t& v);
    bool U64(uint64_t& v);
    bool Bytes(void* p, size_t n);

    bool Ok() const { return m_bOk; }

private:
    template <class T>
    bool Number(T& v);

    IStorageManager* m_pStorage;
    bool m_bOk;
};
