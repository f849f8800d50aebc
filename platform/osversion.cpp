/*
 * Reads VARDAMO_PLATFORM afresh on each call; matching is case-sensitive, and an unset or
 * unrecognised value gives {2, 5}.
 */
#include "platform/osversion.h"

#include <cstdlib>
#include <cstring>

namespace plat {

OsVersion GetOsVersion()
{
    const char* choice = std::getenv("VARDAMO_PLATFORM");
    if (choice != nullptr && std::strcmp(choice, "win9x") == 0)
        return {1, 4};
    if (choice != nullptr && std::strcmp(choice, "nt4") == 0)
        return {2, 4};
    return {2, 5};
}

}  // namespace plat
