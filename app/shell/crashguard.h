// The guard around the GUI thread's message loop: a fatal signal (on an alternate stack), std::terminate, or a C++
// exception that escapes the loop runs CrashFilter once and ends the process at once with a non-zero status,
// without running exit-time destructors over a broken state.
#pragma once

#include <functional>

class CCrashGuard {
public:
    // Prepares the crash page and installs the handlers; the destructor puts the previous handlers back.
    CCrashGuard();
    ~CCrashGuard();
    CCrashGuard(const CCrashGuard&) = delete;
    CCrashGuard& operator=(const CCrashGuard&) = delete;

    // Runs the loop inside the guard and returns its result; an exception that escapes it ends the process.
    int Run(const std::function<int()>& loop);

    // The status of a process that the guard ended: 128 + the signal (SIGABRT for an exception).
    static int ExitCodeFor(int signal) { return 128 + signal; }

    // Runs the crash filter and ends the process with ExitCodeFor(signal). The address is the memory address that
    // faulted, the instruction the one that faulted, each when known.
    [[noreturn]] static void Crash(int signal, const void* address, const void* instruction = nullptr);
};
