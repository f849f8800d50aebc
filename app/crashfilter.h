// What the program does when its message loop breaks: called once, from the crash guard, with async-signal-safe
// calls only (it may run inside a signal handler on the alternate stack). The process ends right after it.
#pragma once

#include <cstdint>

struct tagCrashInfo {
    int nSignal;          // the signal, SIGABRT for an escaped C++ exception or std::terminate
    const void* pAddress; // where it happened, when known
};

// Writes what can be written about the crash. Returns 1 (let the guard end the process).
int CrashFilter(const tagCrashInfo& info);
