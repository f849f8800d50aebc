/*
 * Works out the per-user data folder from the environment or the password database, and creates it
 * on request. UserDataFolder and ResumeFolder only build paths; EnsureUserDataFolder also makes
 * the folders. A failure travels up as an empty string.
 */
#include "app/controls/apppaths.h"

#include <cerrno>
#include <cstdlib>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates the folder and every missing parent; true when it exists as a folder afterwards.
bool MakeFolders(const std::string& path, mode_t mode)
{
    // Starts after the leading slash and makes one level at a time: "/a/b" makes "/a", then
    // "/a/b".
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        const std::string part = slash == std::string::npos ? path : path.substr(0, slash);
        // The mode applies to the last folder only; an existing level is no error.
        if (::mkdir(part.c_str(), slash == std::string::npos ? mode : 0755) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    // EEXIST is also reported for a plain file of that name, so the type is checked at the end.
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string UserDataFolder()
{
    // A relative XDG_DATA_HOME is ignored, as the desktop base-directory rules say.
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/')
        return std::string(data) + "/vardamo";
    const char* home = std::getenv("HOME");
    std::string homeFolder = home != nullptr && home[0] == '/' ? std::string(home) : std::string();
    if (homeFolder.empty()) {
        if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr &&
                                                       user->pw_dir[0] == '/')
            homeFolder = user->pw_dir;
    }
    if (homeFolder.empty())
        return std::string();
    while (homeFolder.size() > 1 && homeFolder.back() == '/')
        homeFolder.pop_back();
    // A home of "/" is dropped here so that the path does not begin with two slashes.
    return (homeFolder == "/" ? std::string() : homeFolder) + "/.local/share/vardamo";
}

std::string EnsureUserDataFolder()
{
    std::string folder = UserDataFolder();
    if (folder.empty() || !MakeFolders(folder, 0700))
        return std::string();
    return folder;
}

std::string ResumeFolder()
{
    const std::string data = UserDataFolder();
    return data.empty() ? std::string() : data + "/ResumeRecovery";
}
