// What the quick previewer asks of an office file of the old formats before it hands the file to the converter: is
// it an OLE compound file, and does its root storage hold a stream of one of the names it expects. The bytes are a
// found file, so every offset, chain and count is checked against the data: broken or hostile input gives "no".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class CCompoundFileProbe {
public:
    // The compound-file signature D0 CF 11 E0 A1 B1 1A E1 and a header the probe can read.
    static bool IsCompoundFile(const uint8_t* data, size_t size);
    // The index of the first name (in the list's order) that is a stream directly in the root storage, compared
    // without regard to ASCII case; -1 when there is none or the file cannot be read as a compound file.
    static int FindRootStream(const uint8_t* data, size_t size, const std::vector<std::string_view>& names);
};
