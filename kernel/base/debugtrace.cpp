#include "kernel/base/debugtrace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {
// Created on the heap and never destroyed, so the crash page can still read it during process exit.
CodeLineVector* const g_pCodeLines = new (std::nothrow) CodeLineVector;

// The recent trace lines: a ring of fixed slots, so that a crash handler can read them without allocating.
char g_RecentLines[kRecentTraceLines][kRecentTraceLineBytes];
std::atomic<size_t> g_RecentCount{0};  // lines written so far; the newest is in slot (count - 1) % size
std::mutex g_RecentMutex;

bool TraceToStderr()
{
    const char* value = std::getenv("VARDAMO_DEBUG");
    return value != nullptr && std::strcmp(value, "1") == 0;
}
}  // namespace

int DebugTrace(const char* format, ...)
{
    char line[kRecentTraceLineBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    size_t length = std::strlen(line);
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
        line[--length] = '\0';
    {
        std::lock_guard<std::mutex> lock(g_RecentMutex);
        const size_t count = g_RecentCount.load(std::memory_order_relaxed);
        std::memcpy(g_RecentLines[count % kRecentTraceLines], line, length + 1);
        g_RecentCount.store(count + 1, std::memory_order_release);
    }
    if (!TraceToStderr())
        return 0;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    return std::fflush(stderr);
}

size_t RecentTraceLineCount()
{
    const size_t count = g_RecentCount.load(std::memory_order_acquire);
    return count < kRecentTraceLines ? count : kRecentTraceLines;
}

const char* RecentTraceLine(size_t i)
{
    const size_t count = g_RecentCount.load(std::memory_order_acquire);
    if (i >= count || i >= kRecentTraceLines)
        return "";
    return g_RecentLines[(count - 1 - i) % kRecentTraceLines];
}

void ClearRecentTraceLines()
{
    std::lock_guard<std::mutex> lock(g_RecentMutex);
    g_RecentCount.store(0, std::memory_order_release);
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
