/*
 * Wraps POSIX file calls so that callers get Win32 codes instead of errno values. An OutFile owns
 * one descriptor, with -1 meaning closed: CreateNew acquires it, the other methods refuse to work
 * without it, and Close or the destructor gives it up. Reads and writes share the descriptor's
 * single offset, so reading back what was written needs a Seek first. The free functions work on
 * paths and keep no state.
 */
#include "platform/files.h"

#include <cerrno>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/timeconv.h"
#include "platform/win32error.h"

namespace plat {

OutFile::~OutFile()
{
    Close();
}

uint32_t OutFile::CreateNew(const std::string& path)
{
    // The file held so far is closed first, so it is gone even when the new one cannot be created.
    Close();
    if (path.empty())
        return win32::kPathNotFound;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return Win32FromLastErrno();
    m_fd = fd;
    return win32::kSuccess;
}

uint32_t OutFile::Write(const void* data, size_t len)
{
    if (m_fd < 0)
        return win32::kInvalidHandle;
    const auto* p = static_cast<const unsigned char*>(data);
    size_t done = 0;
    while (done < len) {
        ssize_t n = ::write(m_fd, p + done, len - done);
        if (n < 0) {
            // A signal arrived before anything was transferred, so the same range is tried again.
            if (errno == EINTR)
                continue;
            return Win32FromLastErrno();
        }
        // Without this exit a write that makes no progress would repeat forever.
        if (n == 0)
            return win32::kDiskFull;
        done += static_cast<size_t>(n);
    }
    return win32::kSuccess;
}

// After an error, done still counts the bytes that arrived before it.
uint32_t OutFile::Read(void* data, size_t len, size_t& done)
{
    done = 0;
    if (m_fd < 0)
        return win32::kInvalidHandle;
    auto* p = static_cast<unsigned char*>(data);
    while (done < len) {
        ssize_t n = ::read(m_fd, p + done, len - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Win32FromLastErrno();
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return win32::kSuccess;
}

int64_t OutFile::Seek(int64_t offset, int whence)
{
    if (m_fd < 0)
        return -1;
    return static_cast<int64_t>(::lseek(m_fd, static_cast<off_t>(offset), whence));
}

uint32_t OutFile::SetTimes(uint64_t accessTime, uint64_t modifyTime)
{
    if (m_fd < 0)
        return win32::kInvalidHandle;
    struct timespec times[2];
    // UTIME_OMIT makes futimens skip that slot, whatever its seconds say.
    times[0] = accessTime != 0 ? FileTimeToTimespec(accessTime) : timespec{0, UTIME_OMIT};
    times[1] = modifyTime != 0 ? FileTimeToTimespec(modifyTime) : timespec{0, UTIME_OMIT};
    if (::futimens(m_fd, times) != 0)
        return Win32FromLastErrno();
    return win32::kSuccess;
}

uint32_t OutFile::Close()
{
    if (m_fd < 0)
        return win32::kSuccess;
    int fd = m_fd;
    // Forgotten before the close, because Linux frees the number even when close reports an error;
    // a second close could hit a file opened since.
    m_fd = -1;
    if (::close(fd) != 0)
        return Win32FromLastErrno();
    return win32::kSuccess;
}

uint32_t CreateFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0755) == 0)
        return win32::kSuccess;
    // Saved at once, since lstat may overwrite errno. As lstat does not follow links, a symlink to
    // a folder is reported as an error.
    int err = errno;
    struct stat st {};
    if (err == EEXIST && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return win32::kSuccess;
    return Win32FromErrno(err);
}

uint32_t DeleteFileAt(const std::string& path)
{
    if (::unlink(path.c_str()) != 0)
        return Win32FromLastErrno();
    return win32::kSuccess;
}

bool PathExists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string ProgramFolder()
{
    char buffer[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return ".";
    std::string path(buffer, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // For a program directly in the root, cutting at the slash would leave an empty string.
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

}  // namespace plat
