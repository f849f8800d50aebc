// Text conversions. The program's text is UTF-8; names on disk are UTF-16LE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// UTF-16 code units to UTF-8; an unpaired surrogate becomes "_". Stops at nothing: a 0 unit becomes a NUL byte,
// so callers that want C strings stop at 0 themselves.
std::string Utf16ToUtf8(std::u16string_view text);

// Little-endian UTF-16 bytes (units x 2 bytes, read without alignment) to UTF-8, stopping at the first 0 unit
// when stopAtNul is set.
std::string Utf16LeToUtf8(const uint8_t* data, size_t units, bool stopAtNul = false);

// UTF-8 to UTF-16; a malformed byte sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

// Lower and upper case of ASCII letters only, the rule of file names on FAT and of the wildcard match.
std::string AsciiLower(std::string text);
std::string AsciiUpper(std::string text);

}  // namespace plat
