// The per-user data folder: where the program keeps what it writes for itself (saved scan results, the crash page,
// preview copies). The program's own folder is never assumed writable.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

// $XDG_DATA_HOME/vardamo when XDG_DATA_HOME is an absolute path, else ~/.local/share/vardamo with the home folder
// from HOME (or the password database). Empty when no absolute home folder can be found. Nothing is created.
std::string UserDataFolder();

// Creates the folder and every missing folder above it; folders made here are private to the user (0700). 0 when
// the path is a folder afterwards (a symlink to a folder is followed), else a Win32 code.
uint32_t CreateFolderTree(const std::string& path);

}  // namespace plat
