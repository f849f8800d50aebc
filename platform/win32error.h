// The results every kernel operation returns, and the one place where errno values become them. Three kinds, each
// a type of its own: a result code (0 success, else a Win32 error code), a stream's result (1 success, 2 error, 4
// out of range or short), and a "1 or 0" answer (1 yes). The kernel still returns them as uint32_t and spells the
// codes with the win32 constants; the program turns what it takes from the kernel into these types at once, and
// speaks of results only through their names.
#pragma once

#include <cstdint>

enum class ResultCode : uint32_t {
    kSuccess = 0,
    kFileNotFound = 2,
    kPathNotFound = 3,
    kAccessDenied = 5,
    kInvalidHandle = 6,
    kNotEnoughMemory = 8,
    kNoVolume = 16,          // no volume attached (the kernel's own use of this value)
    kScanNoVolume = 17,      // a scan step without a volume or sector size
    kNotReady = 21,
    kReadFault = 30,
    kHandleEof = 38,
    kFileExists = 80,
    kInvalidParameter = 87,
    kDiskFull = 112,
    kFilenameTooLong = 206,
    kEndOfMedia = 1100,
    kIoDevice = 1117,
    kCancelled = 1223,
    kFunctionFailed = 1627,
    kDeviceNotOpen = 4319,
};

// The result of IOutStream::Seek and IOutStream::Read.
enum class StreamResult : uint32_t {
    kOk = 1,
    kError = 2,   // bad argument, no data, read failure
    kShort = 4,   // Seek out of range, or Read cut short
};

// A "1 or 0" answer: a reader's state saved or loaded, a filter applied.
enum class BoolResult : uint32_t {
    kFalse = 0,
    kTrue = 1,
};

// What the kernel returned, as its type.
constexpr ResultCode AsResultCode(uint32_t code)
{
    return static_cast<ResultCode>(code);
}
constexpr StreamResult AsStreamResult(uint32_t result)
{
    return static_cast<StreamResult>(result);
}
// Any value but 0 is a yes.
constexpr BoolResult AsBoolResult(uint32_t answer)
{
    return answer != 0 ? BoolResult::kTrue : BoolResult::kFalse;
}
// The number of a result code, as the kernel returns it and as messages show it.
constexpr uint32_t CodeNumber(ResultCode code)
{
    return static_cast<uint32_t>(code);
}

// The kernel's spelling of the result codes, for functions that still return uint32_t.
namespace win32 {
constexpr uint32_t kSuccess = CodeNumber(ResultCode::kSuccess);
constexpr uint32_t kFileNotFound = CodeNumber(ResultCode::kFileNotFound);
constexpr uint32_t kPathNotFound = CodeNumber(ResultCode::kPathNotFound);
constexpr uint32_t kAccessDenied = CodeNumber(ResultCode::kAccessDenied);
constexpr uint32_t kInvalidHandle = CodeNumber(ResultCode::kInvalidHandle);
constexpr uint32_t kNotEnoughMemory = CodeNumber(ResultCode::kNotEnoughMemory);
constexpr uint32_t kNotReady = CodeNumber(ResultCode::kNotReady);
constexpr uint32_t kNoVolume = CodeNumber(ResultCode::kNoVolume);
constexpr uint32_t kScanNoVolume = CodeNumber(ResultCode::kScanNoVolume);
constexpr uint32_t kReadFault = CodeNumber(ResultCode::kReadFault);
constexpr uint32_t kHandleEof = CodeNumber(ResultCode::kHandleEof);
constexpr uint32_t kFileExists = CodeNumber(ResultCode::kFileExists);
constexpr uint32_t kInvalidParameter = CodeNumber(ResultCode::kInvalidParameter);
constexpr uint32_t kDiskFull = CodeNumber(ResultCode::kDiskFull);
constexpr uint32_t kFilenameTooLong = CodeNumber(ResultCode::kFilenameTooLong);
constexpr uint32_t kEndOfMedia = CodeNumber(ResultCode::kEndOfMedia);
constexpr uint32_t kIoDevice = CodeNumber(ResultCode::kIoDevice);
constexpr uint32_t kCancelled = CodeNumber(ResultCode::kCancelled);
constexpr uint32_t kFunctionFailed = CodeNumber(ResultCode::kFunctionFailed);
constexpr uint32_t kDeviceNotOpen = CodeNumber(ResultCode::kDeviceNotOpen);
}  // namespace win32

// Maps an errno value to the Win32 code the kernel reports. Unknown values become 1627 (operation failed).
uint32_t Win32FromErrno(int err);

// The code for the current errno.
uint32_t Win32FromLastErrno();
