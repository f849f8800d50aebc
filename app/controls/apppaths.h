// The folders the program keeps its own files in. The per-user data folder holds what it writes for itself (the
// crash page, the quick previewer's copies, the saved scan results): $XDG_DATA_HOME/vardamo, or
// ~/.local/share/vardamo. The program's own folder (plat::ProgramFolder) is not assumed writable, so nothing of
// this goes there.
#pragma once

#include <string>

// The folder's path, without a trailing slash; "" when neither XDG_DATA_HOME (an absolute path) nor a home folder
// is known.
std::string UserDataFolder();
// The same folder, created when missing (the program's own folder private to the user: mode 0700); "" when it
// cannot be made.
std::string EnsureUserDataFolder();
// The folder of the saved scan results: "ResumeRecovery" in the per-user data folder; "" when there is no per-user
// data folder.
std::string ResumeFolder();
