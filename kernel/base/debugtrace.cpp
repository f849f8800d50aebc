#include "kernel/base/debugtrace.h"

#include <cstdarg>
#include <cstdio>
#include <new>

namespace {
// Created on the heap and never destroyed, so the crash page can still read it during process exit.
CodeLineVector* const g_pCodeLines = new (std::nothrow) CodeLineVector;
}  // namespace

int DebugTrace(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    return std::fflush(stderr);
}

CodeLineVector* GetCodeLineVector()
{
    return g_pCodeLines;
}

void AddCodeLine(const std::string& line)
{
    if (g_pCodeLines == nullptr)
        return;
    try {
        g_pCodeLines->push_back(line);
    } catch (...) {
        // Out of memory: the line is lost, the work goes on.
    }
}

void RemoveLastCodeLine()
{
    if (g_pCodeLines != nullptr && !g_pCodeLines->empty())
        g_pCodeLines->pop_back();
}
