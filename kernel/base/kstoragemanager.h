// A read or write stream over one file with a 2 MiB buffer: saved scan results are written and read through it.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/base/kbuffer.h"

class IStorageManager {
public:
    virtual bool Read(void* pDest, int32_t nLength, uint32_t& u32Done) = 0;
    virtual bool Write(const void* pSource, int32_t nLength, uint32_t& u32Done) = 0;

protected:
    ~IStorageManager() = default;
};

class KStorageManager : public IStorageManager {
public:
    static constexpr int32_t kBufferSize = 2097152;

    KStorageManager();
    virtual ~KStorageManager();
    KStorageManager(const KStorageManager&) = delete;
    KStorageManager& operator=(const KStorageManager&) = delete;

    // Writing creates or truncates the file; reading opens an existing file, and refuses one that is read-only
    // (no write permission), as a result file that cannot be written back cannot be resumed either. The file is
    // locked against other users of this class while open.
    bool Open(const std::string& strPath, bool bWrite);
    // False for a closed file or the wrong mode, and after a failure of the file itself; a short read shows only
    // in u32Done.
    bool Read(void* pDest, int32_t nLength, uint32_t& u32Done) override;
    bool Write(const void* pSource, int32_t nLength, uint32_t& u32Done) override;
    // Writes what the buffer holds; false when the file refused it.
    bool Flush();
    // Flushes and closes; false when anything written since Open was lost.
    bool Close();
    bool IsOpen() const { return m_fd >= 0; }
    // True once a read or write of the file itself failed; further writes are dropped.
    bool HasFailed() const { return m_bFailed; }
    const std::string& GetPath() const { return m_strPath; }

private:
    bool WriteAll(const uint8_t* p, size_t n);
    int64_t ReadSome(uint8_t* p, size_t n);

    int m_fd = -1;
    std::string m_strPath;
    KBuffer m_Buffer;
    int32_t m_nPosition = 0;
    int32_t m_nFilled = 0;
    bool m_bWriteMode = false;
    bool m_bFailed = false;
};
