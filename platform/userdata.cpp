/*
 * Finds the per-user data folder from the environment, falling back to the password database, and
 * creates folder trees on request. The two steps are separate: finding the path touches nothing on
 * disk, and an empty path is refused when creation is asked for.
 */
#include "platform/userdata.h"

#include "platform/win32error.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return home;
    // The string is copied into the result at once, as getpwuid may reuse its storage on a later
    // call.
    if (const struct passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr &&
                                                             entry->pw_dir[0] == '/')
        return entry->pw_dir;
    return std::string();
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string UserDataFolder()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/')
        return std::string(data) + "/vardamo";
    std::string home = HomeFolder();
    if (home.empty())
        return std::string();
    if (home.back() != '/')
        home += '/';
    return home + ".local/share/vardamo";
}

uint32_t CreateFolderTree(const std::string& path)
{
    if (path.empty())
        return win32::kInvalidParameter;
    if (IsFolder(path))
        return win32::kSuccess;
    // Every prefix that ends before a slash, then the whole path.
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string part = end == std::string::npos ? path : path.substr(0, end);
        if (!part.empty() && !IsFolder(part) && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return Win32FromLastErrno();
        if (end == std::string::npos)
            break;
    }
    // EEXIST may also have meant a plain file of that name, so the result is checked once more.
    return IsFolder(path) ? win32::kSuccess : win32::kPathNotFound;
}

}  // namespace plat
