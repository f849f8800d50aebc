// What the program does when its message loop breaks: it writes the crash page (the error, the program's version
// and build time, the recent diagnostic lines and the call stack, in a form that offers to send them), starts the
// crash-report program "Tolvane.exe" beside the program and waits for it, then deletes the page. The call stack's
// names come from the symbolizer beside the program (crashsymbols.h), which the handler starts and waits for; both
// programs are started only when they pass the plug-in rules (platform/plugins.h).
//
// Everything that needs memory or locks is done beforehand, in PrepareCrashFilter; CrashFilter itself uses only
// async-signal-safe calls (it runs inside a signal handler on the alternate stack) and allocates and locks nothing.
// The process ends right after it.
#pragma once

#include <string>

struct tagCrashInfo {
    int nSignal;               // the signal, SIGABRT for an escaped C++ exception or std::terminate
    const void* pAddress;      // the memory address that faulted, when known
    const void* pInstruction;  // the instruction that faulted, when known
};

// Prepares the page for a crash: its folder (the per-user data folder, created when missing) and the folder of
// the report program (the program's own). False when the page's folder cannot be made: a crash then writes no
// page and starts nothing.
bool PrepareCrashFilter();
// The same with chosen folders (tests).
bool PrepareCrashFilter(const std::string& pageFolder, const std::string& programFolder);

// Writes the page, runs the report program, deletes the page. Returns 1 (let the guard end the process).
int CrashFilter(const tagCrashInfo& info);

// The page's fixed name in its folder, and the report program's in the program folder.
constexpr const char* kCrashPageName = "tolvane.htm";
constexpr const char* kCrashReporterName = "Tolvane.exe";
