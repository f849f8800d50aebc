/*
 * Translates errno values to Win32 codes through one switch, in which several errno values can
 * share a code; values without a case become kFunctionFailed.
 */
#include "platform/win32error.h"

#include <cerrno>

uint32_t Win32FromErrno(int err)
{
    switch (err) {
    case 0: return win32::kSuccess;
    case ENOENT: return win32::kFileNotFound;
    case ENOTDIR: return win32::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return win32::kAccessDenied;
    case EBADF: return win32::kInvalidHandle;
    case ENOMEM: return win32::kNotEnoughMemory;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM: return win32::kNotReady;
    case EEXIST: return win32::kFileExists;
    case EINVAL: return win32::kInvalidParameter;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return win32::kDiskFull;
    case ENAMETOOLONG: return win32::kFilenameTooLong;
    case EIO: return win32::kIoDevice;
    case ELOOP: return win32::kAccessDenied;
    default: return win32::kFunctionFailed;
    }
}

// Call this directly after the failed call, before anything else can overwrite errno.
uint32_t Win32FromLastErrno()
{
    return Win32FromErrno(errno);
}
