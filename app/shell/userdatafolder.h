// The per-user data folder, where the program keeps the files it writes for itself (the crash page, the quick
// previewer's copies): $XDG_DATA_HOME/vardamo, or ~/.local/share/vardamo. The program's own folder is not assumed
// writable, so nothing of this goes there.
#pragma once

#include <string>

// The folder's path, without a trailing slash; "" when neither XDG_DATA_HOME (an absolute path) nor a home folder
// is known.
std::string UserDataFolder();
// The same folder, created when missing (the program's own folder private to the user: mode 0700); "" when it
// cannot be made.
std::string EnsureUserDataFolder();
