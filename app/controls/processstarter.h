// Starting other programs: always by path with an argument vector, never through a shell. Tests replace it.
#pragma once

#include <string>
#include <vector>

class IProcessStarter {
public:
    virtual ~IProcessStarter() = default;
    // Starts the program detached from this process; false when it could not be started.
    virtual bool StartDetached(const std::string& program, const std::vector<std::string>& arguments,
                               const std::string& workingFolder) = 0;
};

// The one in use: the real one unless a test has set another.
IProcessStarter& ProcessStarter();
// Tests: null restores the real one. The caller keeps ownership.
void SetProcessStarter(IProcessStarter* starter);
