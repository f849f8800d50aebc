// Plug-in libraries: finding them in a folder, checking that the program may run them, and loading them.
//
// A plug-in is code that runs with the program's rights (often root's), so only a file that nobody but root and
// the running user could have written is loaded: a regular file, never a symbolic link, owned by root or by the
// effective user, writable by neither group nor others. The checks are made on the open file, and that same file
// is what gets loaded, so swapping the name between check and load changes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// The full paths of the folder's entries whose names end in suffix, sorted by name (byte order). Empty when the
// folder cannot be read.
std::vector<std::string> ListFilesWithSuffix(const std::string& folder, const std::string& suffix);

// Opens the file read-only (close-on-exec) when the program may trust what it holds: a regular file, not a symbolic
// link, owned by root or by the effective user, writable by neither group nor others. The descriptor, or -1 with
// code set (5 refused, 2 missing, or the system's code) and why saying what was wrong.
int OpenTrustedFile(const std::string& path, uint32_t& code, std::string& why);

// The same rules for a program that this one starts, and an execute bit for this user. 0, or the code as above
// (5 also when the file may not be run); why says what was wrong.
uint32_t CheckTrustedProgram(const std::string& path, std::string& why);

// The same check without allocating or formatting, for a signal handler: why is a fixed text, or null when the
// system refused (the code then comes from errno).
uint32_t CheckTrustedProgram(const char* path, const char*& why);

class PluginLibrary {
public:
    PluginLibrary() = default;
    // Closes the library unless Keep() was called.
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // Checks the file and loads it. 0, or a Win32 code: 5 when the file is refused (a symbolic link, not a regular
    // file, a foreign owner, writable by group or others), 2 when it does not exist, 1627 when it cannot be loaded.
    // Error() then says why.
    uint32_t Open(const std::string& path);
    // The address of an exported symbol; null when there is none or nothing is open.
    void* Symbol(const char* name) const;
    // Unloads the library.
    void Close();
    // Leaves the library loaded until the process ends; this object forgets it.
    void Keep();
    bool IsOpen() const { return m_pHandle != nullptr; }
    const std::string& Error() const { return m_strError; }

private:
    void* m_pHandle = nullptr;
    int m_fd = -1;           // the checked file, open for as long as a library is loaded under its name
    bool m_bPinned = false;  // the descriptor's name became a name of an earlier library: it stays open for good
    std::string m_strError;
};

}  // namespace plat
