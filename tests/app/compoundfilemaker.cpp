/*
 * Builds a small compound file in memory, three blocks of 512 bytes. MakeCompoundFile zeroes the
 * whole buffer first, so a field it doesn't write stays zero, then fills the header, the FAT and
 * the directory through PutU16 and PutU32. Those two store little-endian values at absolute
 * offsets and check no bounds, so the vector must already reach past the last byte written.
 */
#include "compoundfilemaker.h"

#include <cstring>

namespace apptest {

void PutU16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value)
{
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void PutU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

std::vector<uint8_t> MakeCompoundFile(const std::vector<std::string>& names, bool storage)
{
    // Header, sector 0 (the FAT), sector 1 (the directory, four entries).
    std::vector<uint8_t> file(512 * 3, 0);
    const uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(file.data(), signature, sizeof(signature));
    PutU16(file, 0x18, 0x3E);
    PutU16(file, 0x1A, 3);
    PutU16(file, 0x1C, 0xFFFE);
    PutU16(file, 0x1E, 9);
    PutU16(file, 0x20, 6);
    PutU32(file, 0x2C, 1);           // one FAT sector
    PutU32(file, 0x30, 1);           // the directory starts in sector 1
    PutU32(file, 0x38, 4096);
    PutU32(file, 0x3C, 0xFFFFFFFE);  // no mini FAT
    PutU32(file, 0x44, 0xFFFFFFFE);  // no DIFAT sectors
    for (size_t i = 0; i < 109; ++i)
        PutU32(file, 0x4C + 4 * i, i == 0 ? 0 : 0xFFFFFFFF);
    // Sector 0 is marked as holding the FAT itself, sector 1 ends the directory's chain after one
    // sector, and the other 126 entries are free.
    for (size_t i = 0; i < 128; ++i)
        PutU32(file, 512 + 4 * i, i == 0 ? 0xFFFFFFFD : i == 1 ? 0xFFFFFFFE : 0xFFFFFFFF);

    auto entry = [&](size_t index, const std::string& name, uint8_t type, uint32_t right, uint32_t child) {
        const size_t at = 1024 + 128 * index;
        for (size_t i = 0; i < name.size() && i < 31; ++i)
            PutU16(file, at + 2 * i, static_cast<uint8_t>(name[i]));
        PutU16(file, at + 0x40, static_cast<uint16_t>(2 * (name.size() + 1)));
        file[at + 0x42] = type;
        file[at + 0x43] = 1;
        PutU32(file, at + 0x44, 0xFFFFFFFF);
        PutU32(file, at + 0x48, right);
        PutU32(file, at + 0x4C, child);
        PutU32(file, at + 0x74, 0xFFFFFFFE);
    };
    // The directory sector holds four 128-byte entries and the root takes one, so names after the
    // third are dropped.
    const size_t count = names.size() < 3 ? names.size() : 3;
    entry(0, "Root Entry", 5, 0xFFFFFFFF, count > 0 ? 1 : 0xFFFFFFFF);
    // Three names give entries 1, 2 and 3 with right siblings 2, 3 and none.
    for (size_t i = 0; i < count; ++i)
        entry(i + 1, names[i], storage ? 1 : 2, i + 1 < count ? static_cast<uint32_t>(i + 2) : 0xFFFFFFFF,
              0xFFFFFFFF);
    return file;
}

}  // namespace apptest
