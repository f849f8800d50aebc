// The program's string table: resources/strings.txt, "id<TAB>text" lines, compiled into the program.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

// The text of a string id; empty when the table has no such id. In the text, "\n" and "\t" stand for a line
// break and a tab, and "\\" for one backslash.
std::string LoadString(uint32_t id);

// True when the id is in the table.
bool HasString(uint32_t id);

}  // namespace plat
