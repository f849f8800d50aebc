#include "app/shell/crashsymbols.h"

#include <elfutils/libdwfl.h>

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// At most this many addresses are looked up in one run (the crash page's stack has fewer).
constexpr int kMaxAddresses = 256;

std::string Demangle(const char* name)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                          &std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(name);
}

// A field of an output line: no tab or line end inside it.
std::string Field(std::string text)
{
    for (char& c : text) {
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    }
    return text;
}

}  // namespace

std::vector<tagCodeSymbol> SymbolizeAddresses(pid_t pid, const std::vector<uint64_t>& addresses)
{
    std::vector<tagCodeSymbol> symbols(addresses.size());
    static char* debugInfoPath = nullptr;
    Dwfl_Callbacks callbacks{};
    callbacks.find_elf = dwfl_linux_proc_find_elf;
    callbacks.find_debuginfo = dwfl_standard_find_debuginfo;
    callbacks.debuginfo_path = &debugInfoPath;
    Dwfl* dwfl = dwfl_begin(&callbacks);
    if (dwfl == nullptr)
        return symbols;
    // The modules as the process has them mapped now.
    if (dwfl_linux_proc_report(dwfl, pid) != 0 || dwfl_report_end(dwfl, nullptr, nullptr) != 0) {
        dwfl_end(dwfl);
        return symbols;
    }
    for (size_t i = 0; i < addresses.size(); ++i) {
        const Dwarf_Addr address = addresses[i];
        Dwfl_Module* module = dwfl_addrmodule(dwfl, address);
        if (module == nullptr)
            continue;
        if (const char* name = dwfl_module_addrname(module, address))
            symbols[i].function = Demangle(name);
        if (Dwfl_Line* line = dwfl_module_getsrc(module, address)) {
            int number = 0;
            const char* file = dwfl_lineinfo(line, nullptr, &number, nullptr, nullptr, nullptr);
            if (file != nullptr) {
                symbols[i].file = file;
                symbols[i].line = number;
            }
        }
    }
    dwfl_end(dwfl);
    return symbols;
}

int RunSymbolizer(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    // Debug information is read from this machine only, never fetched.
    ::unsetenv("DEBUGINFOD_URLS");
    char* end = nullptr;
    const long pid = std::strtol(argv[1], &end, 10);
    if (end == argv[1] || *end != '\0' || pid <= 0)
        return 2;
    std::vector<uint64_t> addresses;
    for (int i = 2; i < argc && addresses.size() < kMaxAddresses; ++i)
        addresses.push_back(std::strtoull(argv[i], nullptr, 16));
    const std::vector<tagCodeSymbol> symbols = SymbolizeAddresses(static_cast<pid_t>(pid), addresses);
    for (const tagCodeSymbol& symbol : symbols) {
        const std::string line = Field(symbol.function) + "\t" + Field(symbol.file) + "\t" +
                                 (symbol.file.empty() ? std::string() : std::to_string(symbol.line)) + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
