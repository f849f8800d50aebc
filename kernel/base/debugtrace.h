// Diagnostics: the printf-style trace, and the stack of recent lines the crash page prints.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Formats one trace line. The last kRecentTraceLines lines are kept for the crash page; they go to standard error
// (flushed at once) only when the environment variable VARDAMO_DEBUG is "1". Returns the flush result, 0 when
// nothing was printed.
int DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

constexpr size_t kRecentTraceLines = 16;
constexpr size_t kRecentTraceLineBytes = 160;
// The trace lines kept, up to kRecentTraceLines; line 0 is the newest. A line is cut to kRecentTraceLineBytes - 1
// bytes and has no line end. Both read only fixed storage and may be called from a signal handler.
size_t RecentTraceLineCount();
const char* RecentTraceLine(size_t i);
// Forgets the trace lines kept.
void ClearRecentTraceLines();

class CodeLineVector : public std::vector<std::string> {
public:
    virtual ~CodeLineVector() = default;
};

// The one stack of diagnostic lines; created during static initialisation and never destroyed.
CodeLineVector* GetCodeLineVector();
// Pushes a copy of the line before risky work.
void AddCodeLine(const std::string& line);
// Pops the last line after it; nothing on an empty stack.
void RemoveLastCodeLine();
