/*
 * Streams one file through a single buffer, in the one direction chosen at Open. Read refills the
 * buffer when it is used up; Write fills it and passes it to the file when full, so a successful
 * Write may still fail on disk later. Such a failure sticks in m_bFailed until the next Open, and
 * the result of Flush or Close is what tells a writer that its data got out.
 */
#include "kernel/base/kstoragemanager.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

KStorageManager::KStorageManager()
{
    // If this allocation fails, the buffer stays null and Read and Write go straight to the file.
    m_Buffer.Alloc(kBufferSize);
}

KStorageManager::~KStorageManager()
{
    Close();
    m_Buffer.Free();
}

bool KStorageManager::Open(const std::string& strPath, bool bWrite)
{
    Close();
    m_strPath = strPath;
    m_nPosition = 0;
    m_bFailed = false;
    m_bWriteMode = bWrite;
    // When writing, m_nFilled is the fixed capacity; when reading, it is the number of valid
    // bytes, and 0 forces a refill on the first Read.
    m_nFilled = bWrite ? kBufferSize : 0;
    // The file is emptied only once the lock is held: a writer that another object keeps out must not have
    // destroyed that object's file on its way.
    int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (bWrite ? O_CREAT : 0);
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link.
    int fd = ::open(strPath.c_str(), flags, 0644);
    if (fd < 0)
        return false;
    struct stat st {};
    // The owner's write bit is tested separately because a privileged process can open a read-only
    // file for writing. The order matters: truncation comes last, after the lock.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) != 0 &&
              ::flock(fd, LOCK_EX | LOCK_NB) == 0 && (!bWrite || ::ftruncate(fd, 0) == 0);
    if (!ok) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

bool KStorageManager::WriteAll(const uint8_t* p, size_t n)
{
    while (n > 0) {
        ssize_t done = ::write(m_fd, p, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            m_bFailed = true;
            return false;
        }
        // The system may take only part of the bytes; the loop goes on with the rest.
        p += done;
        n -= static_cast<size_t>(done);
    }
    return true;
}

int64_t KStorageManager::ReadSome(uint8_t* p, size_t n)
{
    size_t total = 0;
    while (total < n) {
        ssize_t done = ::read(m_fd, p + total, n - total);
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0) {
            m_bFailed = true;
            return -1;
        }
        // End of file. A total below n therefore means that the file ended, not that a read was
        // merely short.
        if (done == 0)
            break;
        total += static_cast<size_t>(done);
    }
    return static_cast<int64_t>(total);
}

bool KStorageManager::Read(void* pDest, int32_t nLength, uint32_t& u32Done)
{
    u32Done = 0;
    if (m_fd < 0 || m_bWriteMode || m_bFailed)
        return false;
    if (nLength <= 0)
        return true;
    auto* out = static_cast<uint8_t*>(pDest);
    uint8_t* buffer = m_Buffer.GetBuffer();
    if (buffer == nullptr) {
        int64_t got = ReadSome(out, static_cast<size_t>(nLength));
        if (got < 0)
            return false;
        u32Done = static_cast<uint32_t>(got);
        return true;
    }
    while (u32Done < static_cast<uint32_t>(nLength)) {
        if (m_nPosition == m_nFilled) {
            m_nPosition = 0;
            int64_t got = ReadSome(buffer, kBufferSize);
            m_nFilled = got < 0 ? 0 : static_cast<int32_t>(got);
            if (got < 0)
                return false;
            // End of file is no failure: the result is true and u32Done is less than nLength.
            if (m_nFilled == 0)
                break;
        }
        uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(nLength) - u32Done,
                                        static_cast<uint32_t>(m_nFilled - m_nPosition));
        std::memcpy(out + u32Done, buffer + m_nPosition, n);
        m_nPosition += static_cast<int32_t>(n);
        u32Done += n;
    }
    return true;
}

bool KStorageManager::Write(const void* pSource, int32_t nLength, uint32_t& u32Done)
{
    u32Done = 0;
    if (m_fd < 0 || !m_bWriteMode || m_bFailed)
        return false;
    if (nLength <= 0)
        return true;
    const auto* in = static_cast<const uint8_t*>(pSource);
    uint8_t* buffer = m_Buffer.GetBuffer();
    if (buffer == nullptr) {
        if (!WriteAll(in, static_cast<size_t>(nLength)))
            return false;
        u32Done = static_cast<uint32_t>(nLength);
        return true;
    }
    while (u32Done < static_cast<uint32_t>(nLength)) {
        // A full buffer goes out only when the next byte arrives, or at Flush.
        if (m_nPosition > 0 && m_nPosition == m_nFilled) {
            if (!WriteAll(buffer, static_cast<size_t>(m_nPosition)))
                return false;
            m_nPosition = 0;
        }
        // With 2 bytes of room left, a write of 5 copies 2, sends the full buffer out on the next
        // pass, then copies the other 3.
        uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(nLength) - u32Done,
                                        static_cast<uint32_t>(m_nFilled - m_nPosition));
        std::memcpy(buffer + m_nPosition, in + u32Done, n);
        m_nPosition += static_cast<int32_t>(n);
        u32Done += n;
    }
    return true;
}

bool KStorageManager::Flush()
{
    if (m_fd < 0 || !m_bWriteMode)
        return !m_bFailed;
    if (m_nPosition > 0 && !m_bFailed && m_Buffer.GetBuffer() != nullptr)
        WriteAll(m_Buffer.GetBuffer(), static_cast<size_t>(m_nPosition));
    // Dropped even after a failure, so the same bytes are not sent twice.
    m_nPosition = 0;
    return !m_bFailed;
}

bool KStorageManager::Close()
{
    if (m_fd < 0)
        return true;
    bool ok = Flush();
    // EINVAL means that the file does not support syncing, which is not counted as lost data.
    if (m_bWriteMode && ::fsync(m_fd) != 0 && errno != EINVAL)
        ok = false;
    // Reached even when the flush failed, so the descriptor and its lock are released.
    if (::close(m_fd) != 0)
        ok = false;
    m_fd = -1;
    if (!ok)
        m_bFailed = true;
    return ok;
}
