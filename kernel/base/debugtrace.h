// Diagnostics: the printf-style trace to standard error, and the stack of recent lines the crash page prints.
#pragma once

#include <string>
#include <vector>

// Formats onto standard error and flushes at once. Returns the flush result.
int DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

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
