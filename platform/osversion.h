// Which family of device classes the kernel uses. VARDAMO_PLATFORM=win9x selects the Windows 9x ones.
#pragma once

#include <cstdint>

namespace plat {

struct OsVersion {
    uint32_t platformId;  // 1 the Windows 9x family, 2 the NT family
    uint32_t major;
};

OsVersion GetOsVersion();

}  // namespace plat
