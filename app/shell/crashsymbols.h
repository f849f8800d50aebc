// Names for the crash page's call stack: the function, source file and line of code addresses in a running
// process, read from the symbols and the debug information of its modules (libdw). The small program
// vardamo-symbolize beside the program runs this for the crash handler, which itself only writes and starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

struct tagCodeSymbol {
    std::string function;  // demangled; empty when unknown
    std::string file;      // empty when unknown
    int line = 0;
};

// The symbolizer's file name, beside the program.
constexpr const char* kSymbolizerName = "vardamo-symbolize";

// One entry per address, in order; every entry empty when the process's modules cannot be read.
std::vector<tagCodeSymbol> SymbolizeAddresses(pid_t pid, const std::vector<uint64_t>& addresses);

// The symbolizer program: "vardamo-symbolize PID ADDRESS..." (addresses in hexadecimal with "0x") writes one line
// per address to standard output, "FUNCTION\tFILE\tLINE" with empty fields for what is unknown; tabs and line ends
// inside a name become blanks. Returns the exit status.
int RunSymbolizer(int argc, char** argv);
