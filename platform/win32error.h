// The error codes every kernel operation returns, and the one place where errno values become them.
#pragma once

#include <cstdint>

namespace win32 {
constexpr uint32_t kSuccess = 0;
constexpr uint32_t kFileNotFound = 2;
constexpr uint32_t kPathNotFound = 3;
constexpr uint32_t kAccessDenied = 5;
constexpr uint32_t kInvalidHandle = 6;
constexpr uint32_t kNotEnoughMemory = 8;
constexpr uint32_t kNotReady = 21;
constexpr uint32_t kNoVolume = 16;          // no volume attached (the kernel's own use of this value)
constexpr uint32_t kScanNoVolume = 17;      // a scan step without a volume or sector size
constexpr uint32_t kReadFault = 30;
constexpr uint32_t kHandleEof = 38;
constexpr uint32_t kFileExists = 80;
constexpr uint32_t kInvalidParameter = 87;
constexpr uint32_t kDiskFull = 112;
constexpr uint32_t kFilenameTooLong = 206;
constexpr uint32_t kEndOfMedia = 1100;
constexpr uint32_t kIoDevice = 1117;
constexpr uint32_t kCancelled = 1223;
constexpr uint32_t kFunctionFailed = 1627;
constexpr uint32_t kDeviceNotOpen = 4319;
}  // namespace win32

// Maps an errno value to the Win32 code the kernel reports. Unknown values become 1627 (operation failed).
uint32_t Win32FromErrno(int err);

// The code for the current errno.
uint32_t Win32FromLastErrno();
