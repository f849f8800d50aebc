// A read stream over one file's data. The caller deletes it.
#pragma once

#include "platform/win32error.h"

#include <cstdint>
#include <string>

// Results of Seek and Read (not Win32 codes): the values of StreamResult, for the functions that still return them
// as uint32_t.
enum OutStreamResult : uint32_t {
    kStreamOk = static_cast<uint32_t>(StreamResult::kOk),
    kStreamError = static_cast<uint32_t>(StreamResult::kError),
    kStreamShort = static_cast<uint32_t>(StreamResult::kShort),
};

enum OutStreamOrigin : uint32_t {
    kSeekBegin = 0,
    kSeekCurrent = 1,
    kSeekEnd = 2,
};

class IOutStream {
public:
    virtual ~IOutStream() = default;
    virtual uint32_t GetSize(uint64_t* pSize) = 0;
    virtual uint32_t GetName(std::string* pName) = 0;
    virtual uint32_t SetName(const std::string& name) = 0;
    // The name in the system code page (UTF-8).
    virtual const char* GetNameA() = 0;
    // The same name as UTF-16, at most 519 units.
    virtual const char16_t* GetNameW() = 0;
    virtual uint32_t Seek(uint32_t origin, int64_t offset, uint64_t* pNewPosition) = 0;
    virtual uint32_t Read(void* pBuffer, uint64_t u64Wanted, uint64_t* pDone) = 0;
};
