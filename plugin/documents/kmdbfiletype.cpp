/*
 * Accepts a sector that starts with one of two 20-byte signatures, which differ only in "Jet" or
 * "ACE".
 */
#include "plugin/documents/kmdbfiletype.h"

#include <cstring>

KMDBFileType::KMDBFileType() : KStartOnlyFileType({"Access Database File", "mdb", 0}, 41, 0x500000, 0x3200000)
{
    SetQuickPrefix(0, "\0\1\0\0Stan");   // the page header and "Standard"
}

bool KMDBFileType::IsHeader(const tagRawSector& sector)
{
    // The closing zero is compared too, so "DB" must end the text there.
    static const char kJet[20] = {0, 1, 0, 0, 'S', 't', 'a', 'n', 'd', 'a', 'r', 'd', ' ', 'J', 'e', 't', ' ', 'D', 'B', 0};
    static const char kAce[20] = {0, 1, 0, 0, 'S', 't', 'a', 'n', 'd', 'a', 'r', 'd', ' ', 'A', 'C', 'E', ' ', 'D', 'B', 0};
    return std::memcmp(sector.pData, kJet, 20) == 0 || std::memcmp(sector.pData, kAce, 20) == 0;
}
