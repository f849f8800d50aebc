#include "platform/plugins.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win32error.h"

namespace plat {

std::vector<std::string> ListFilesWithSuffix(const std::string& folder, const std::string& suffix)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    std::string prefix = folder;
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    for (std::string& name : names)
        name = prefix + name;
    return names;
}

namespace {

std::string FdName(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

PluginLibrary::~PluginLibrary()
{
    Close();
}

namespace {

// The checks of OpenTrustedFile with nothing allocated: why is a fixed text, or null with err set.
int OpenTrusted(const char* path, uint32_t& code, const char*& why, int& err)
{
    code = win32::kSuccess;
    why = nullptr;
    err = 0;
    // O_NOFOLLOW refuses a symbolic link as the last component; O_NONBLOCK keeps a FIFO from stalling the open.
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        if (err == ELOOP) {
            why = "a symbolic link";
            err = 0;
            code = win32::kAccessDenied;
        } else {
            code = Win32FromErrno(err);
        }
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        why = "not a regular file";
    else if (st.st_uid != 0 && st.st_uid != ::geteuid())
        why = "owned by another user";
    else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        why = "writable by group or others";
    if (why != nullptr || err != 0) {
        ::close(fd);
        code = win32::kAccessDenied;
        return -1;
    }
    return fd;
}

}  // namespace

int OpenTrustedFile(const std::string& path, uint32_t& code, std::string& why)
{
    const char* reason = nullptr;
    int err = 0;
    const int fd = OpenTrusted(path.c_str(), code, reason, err);
    why = reason != nullptr ? reason : err != 0 ? std::strerror(err) : "";
    return fd;
}

uint32_t CheckTrustedProgram(const char* path, const char*& why)
{
    uint32_t code = 0;
    int err = 0;
    const int fd = OpenTrusted(path, code, why, err);
    if (fd < 0) {
        errno = err;
        return code;
    }
    const bool runnable = ::faccessat(fd, "", X_OK, AT_EACCESS | AT_EMPTY_PATH) == 0;
    ::close(fd);
    if (!runnable) {
        why = "not executable";
        return win32::kAccessDenied;
    }
    return win32::kSuccess;
}

uint32_t CheckTrustedProgram(const std::string& path, std::string& why)
{
    const char* reason = nullptr;
    const uint32_t code = CheckTrustedProgram(path.c_str(), reason);
    const int err = errno;
    why = reason != nullptr ? reason : code != 0 ? std::strerror(err) : "";
    return code;
}

uint32_t PluginLibrary::Open(const std::string& path)
{
    Close();
    uint32_t code = 0;
    const int fd = OpenTrustedFile(path, code, m_strError);
    if (fd < 0)
        return code;
    // Load the very file that was checked, through its descriptor.
    const std::string self = FdName(fd);
    void* handle = ::dlopen(self.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        m_strError = why != nullptr ? why : "cannot be loaded";
        ::close(fd);
        return win32::kFunctionFailed;
    }
    m_pHandle = handle;
    m_fd = fd;
    // When the file was loaded already, under another name, the loader handed that library back and took this
    // descriptor's name as one more name of it: the descriptor must then stay open for good (see Close).
    link_map* map = nullptr;
    m_bPinned = ::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr ||
                self != map->l_name;
    return win32::kSuccess;
}

void* PluginLibrary::Symbol(const char* name) const
{
    if (m_pHandle == nullptr || name == nullptr)
        return nullptr;
    return ::dlsym(m_pHandle, name);
}

void PluginLibrary::Close()
{
    if (m_pHandle == nullptr)
        return;
    ::dlclose(m_pHandle);
    m_pHandle = nullptr;
    // The loader knows a library by the names it was loaded under, here /proc/self/fd/N. While a library of that
    // name stays loaded, N must not be reused for another file, or loading that file would hand back this library:
    // the descriptor is closed only when the library is really gone.
    const int fd = m_fd;
    m_fd = -1;
    if (m_bPinned)
        return;
    if (void* still = ::dlopen(FdName(fd).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD)) {
        ::dlclose(still);
        return;
    }
    ::close(fd);
}

void PluginLibrary::Keep()
{
    m_pHandle = nullptr;
    m_fd = -1;
}

}  // namespace plat
