// Small OLE compound files for tests: a header, one FAT sector and one directory sector holding the root and the
// named entries (streams, or storages), chained as right siblings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace apptest {

std::vector<uint8_t> MakeCompoundFile(const std::vector<std::string>& names, bool storage = false);
void PutU16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value);
void PutU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);

}  // namespace apptest
