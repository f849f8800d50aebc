#include "app/shell/crashsymbols.h"

#include <elfutils/libdw.h>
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

// The source line of an address when the module has no address table of its compile units (some compilers leave
// it out): the compile unit whose ranges hold the address, found by walking them all.
void FindLineWithoutAddressTable(Dwfl_Module* module, Dwarf_Addr address, int& number, const char*& file)
{
    Dwarf_Addr bias = 0;
    Dwarf* dwarf = dwfl_module_getdwarf(module, &bias);
    if (dwarf == nullptr)
        return;
    const Dwarf_Addr relative = address - bias;
    Dwarf_Off offset = 0;
    Dwarf_Off next = 0;
    size_t headerSize = 0;
    while (dwarf_nextcu(dwarf, offset, &next, &headerSize, nullptr, nullptr, nullptr) == 0) {
        Dwarf_Die unit;
        if (dwarf_offdie(dwarf, offset + headerSize, &unit) != nullptr && dwarf_haspc(&unit, relative) > 0) {
            Dwarf_Line* line = dwarf_getsrc_die(&unit, relative);
            if (line != nullptr && (file = dwarf_linesrc(line, nullptr, nullptr)) != nullptr)
                dwarf_lineno(line, &number);
            return;
        }
        offset = next;
    }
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
        int number = 0;
        const char* file = nullptr;
        if (Dwfl_Line* line = dwfl_module_getsrc(module, address))
            file = dwfl_lineinfo(line, nullptr, &number, nullptr, nullptr, nullptr);
        else
            FindLineWithoutAddressTable(module, address, number, file);
        if (file != nullptr) {
            symbols[i].file = file;
            symbols[i].line = number;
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
