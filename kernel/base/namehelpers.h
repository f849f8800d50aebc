// Small helpers shared by the volume discovery, the readers and the GUI: the file-system code of a boot sector and
// its display name, the size text, blank trimming and the wildcard match of the find and filter dialogs.
// They keep no state and never throw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/base/volumeinfo.h"

// The file-system code of a boot sector, by its type texts, tested in this order: "FAT12   " at 54 gives FAT12,
// "FAT16   " at 54 FAT16, "FAT32   " at 82 FAT32, "NTFS    " at 3 NTFS; anything else (or a sector too short to
// hold the text tested) kFsUnknown.
FsCode GetBootSectorFsType(const uint8_t* sector, size_t size);

// "FAT12", "FAT16", "NTFS", "FAT32"; any other code gives the string-table text "Unidentified".
std::string GetFsTypeName(int32_t fsCode);

// A byte count as text: "1.50KB", "1.00MB", "5.00GB" (two decimals from 1 KiB up), "1023B" below 1 KiB; a negative
// count is printed as the signed 32-bit number it holds followed by "B".
std::string FormatSize(int64_t bytes);

// Removes blanks and tabs at both ends.
void TrimBlanks(std::string& text);

// The name matches the pattern: "*" stands for any run of characters, "?" for any one character (a whole UTF-8
// character), everything else for itself. Unless caseSensitive, ASCII letters match either case. The start of the
// name is anchored when the pattern does not begin with "*", the end only when the pattern has no "*" at all: so
// "*.txt" also matches "notes.txt.bak". A pattern of stars alone matches every name; an empty pattern none.
bool WildcardMatch(std::string_view name, std::string_view pattern, bool caseSensitive);

// The steps of WildcardMatch, over text decoded to characters. WildcardPrefixMatch: the part matches at the start
// of the text ("?" matching any character). WildcardFind: the first position at or after start where the part
// matches, -1 when there is none or fewer than the part's length characters remain after start.
bool WildcardPrefixMatch(std::u32string_view text, std::u32string_view part);
int64_t WildcardFind(std::u32string_view text, std::u32string_view part, size_t start);
