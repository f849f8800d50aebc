/*
 * Keeps the table of commands, picks the one named by the first argument and hands it the
 * arguments after that. Commands enter the table through RegisterCommand before main searches it.
 * The helpers that commands share are here too: Fail for messages, ParseU64 for numbers and
 * WriteSectors for raw output. Messages and usage go to standard error, so standard output carries
 * only data.
 */
#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"

namespace harness {
namespace {

// The table is built on the first call, so a registration made during static initialisation in
// another source file finds it ready, whatever the order.
std::vector<CommandInfo>& Commands()
{
    static std::vector<CommandInfo> commands;
    return commands;
}

void PrintUsage()
{
    // A copy is sorted; the table itself keeps its order of registration.
    std::vector<CommandInfo> sorted = Commands();
    std::sort(sorted.begin(), sorted.end(),
              [](const CommandInfo& a, const CommandInfo& b) { return std::strcmp(a.name, b.name) < 0; });
    std::fprintf(stderr, "usage: vardamo-harness COMMAND [ARGS]\ncommands:\n");
    for (const CommandInfo& c : sorted)
        std::fprintf(stderr, "  %s %s\n", c.name, c.usage);
    std::fprintf(stderr, "Devices come from VARDAMO_DISKS (\"PATH;A:PATH;PATH@4096\").\n");
}

}  // namespace

bool RegisterCommand(const CommandInfo& info)
{
    Commands().push_back(info);
    return true;
}

// Returns the exit code 2, so a command can report and leave in one statement.
int Fail(const std::string& message)
{
    std::fprintf(stderr, "vardamo-harness: %s\n", message.c_str());
    return 2;
}

bool ParseU64(const std::string& text, uint64_t& value)
{
    // UINT64_MAX has 20 digits, so longer texts are refused, even with leading zeros. Signs and
    // blanks fail the digit test.
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = 0;
    for (char c : text) {
        uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, so value never wraps. For 18446744073709551616 the last step
        // has 1844674407370955161 > (UINT64_MAX - 6) / 10 = 1844674407370955160 and fails; a final
        // 5 passes.
        if (value > (UINT64_MAX - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return true;
}

int WriteSectors(const SectorReader& read, uint64_t first, uint64_t count, uint32_t bytesPerSector)
{
    constexpr uint64_t kChunkBytes = 1 << 20;
    if (bytesPerSector == 0)
        return Fail("the sector size is 0");
    // 512-byte sectors go 2048 at a time; a sector larger than 1 MiB still goes one at a time.
    const uint64_t perChunk = std::max<uint64_t>(1, kChunkBytes / bytesPerSector);
    std::vector<uint8_t> buffer(std::min(count, perChunk) * bytesPerSector);
    while (count > 0) {
        auto n = static_cast<uint32_t>(std::min(count, perChunk));
        uint32_t code = read(first, buffer.data(), n);
        // Chunks written before a failing read stay in the output.
        if (code != 0)
            return Fail("read of sector " + std::to_string(first) + " failed: code " + std::to_string(code));
        size_t bytes = static_cast<size_t>(n * static_cast<uint64_t>(bytesPerSector));
        if (std::fwrite(buffer.data(), 1, bytes, stdout) != bytes)
            return Fail("cannot write to standard output");
        first += n;
        count -= n;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace harness

int main(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "help") == 0) {
        harness::PrintUsage();
        return argc < 2 ? 2 : 0;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    for (const harness::CommandInfo& c : harness::Commands()) {
        if (std::strcmp(c.name, argv[1]) == 0)
            return c.fn(args);
    }
    harness::PrintUsage();
    return harness::Fail(std::string("unknown command ") + argv[1]);
}
