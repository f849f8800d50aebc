// Ordinary files: created without ever overwriting, written in full, and given their times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

// A new file opened for writing and reading back. Creation fails with 80 when anything (a file, a folder or a symlink) already has the
// name: an existing file is never truncated or followed.
class OutFile {
public:
    OutFile() = default;
    ~OutFile();
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    uint32_t CreateNew(const std::string& path);
    // Writes all len bytes, retrying partial writes; a Win32 code.
    uint32_t Write(const void* data, size_t len);
    // Reads up to len bytes at the current offset; done says how many arrived (0 at the end). A Win32 code.
    uint32_t Read(void* data, size_t len, size_t& done);
    // Moves the offset (whence SEEK_SET, SEEK_CUR or SEEK_END); the new offset, or -1 on failure.
    int64_t Seek(int64_t offset, int whence);
    // Sets the access and modification times (FILETIME, UTC); a value of 0 leaves that time as it is. Linux keeps
    // no creation time that a program can set.
    uint32_t SetTimes(uint64_t accessTime, uint64_t modifyTime);
    uint32_t Close();
    bool IsOpen() const { return m_fd >= 0; }
    int Handle() const { return m_fd; }

private:
    int m_fd = -1;
};

// Creates one folder; 0 when it was made or already exists as a folder, else a Win32 code.
uint32_t CreateFolder(const std::string& path);
// Deletes a file (not a folder); a Win32 code.
uint32_t DeleteFileAt(const std::string& path);
// True when the name exists in any form (a dangling symlink included).
bool PathExists(const std::string& path);
// The folder of the running executable, without a trailing slash.
std::string ProgramFolder();

}  // namespace plat
