// printf-style formatting of the program's own texts (the string table's formats), into a std::string.
#pragma once

#include <cstdint>
#include <string>

// The format with its arguments; the format comes from the program, never from a disk or the user.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The string-table text of the id used as the format.
std::string FormatStringId(uint32_t formatId, ...);
