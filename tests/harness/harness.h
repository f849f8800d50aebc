// The kernel harness: a command-line driver of the kernel over image files, printing stable, tab-separated text.
// Each command lives in its own file and registers itself with HARNESS_COMMAND.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace harness {

// Runs one command with its arguments (after the command name); returns the process exit code.
using CommandFn = int (*)(const std::vector<std::string>& args);

struct CommandInfo {
    const char* name;
    const char* usage;  // arguments, for the help text
    CommandFn fn;
};

bool RegisterCommand(const CommandInfo& info);

// Prints "vardamo-harness: <message>" to standard error and returns the usage exit code (2).
int Fail(const std::string& message);

// Parses a decimal unsigned number (no sign, no spaces); false when the text is not one.
bool ParseU64(const std::string& text, uint64_t& value);

// Reads sectors with read (first sector, buffer, count; a Win32 code) in parts of about 1 MiB and writes their
// bytes to standard output; returns the exit code (a failed read is reported on standard error).
using SectorReader = std::function<uint32_t(uint64_t u64First, void* pBuffer, uint32_t u32Count)>;
int WriteSectors(const SectorReader& read, uint64_t first, uint64_t count, uint32_t bytesPerSector);

}  // namespace harness

#define HARNESS_CONCAT2(a, b) a##b
#define HARNESS_CONCAT(a, b) HARNESS_CONCAT2(a, b)
#define HARNESS_COMMAND(name, usage, fn) \
    static const bool HARNESS_CONCAT(g_registered_, __LINE__) = ::harness::RegisterCommand({name, usage, fn})
