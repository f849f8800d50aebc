#include "plugin/documents/kdwgfiletype.h"

#include <cstring>

namespace {

// The end sentinel; the 4 bytes after it still belong to the file.
const uint8_t kSentinel[16] = {0x2B, 0x84, 0xDE, 0x31, 0xD7, 0x6C, 0x60, 0x40,
                               0xAC, 0xDB, 0xBF, 0xF6, 0xED, 0xC3, 0x55, 0xFE};
// "AC10", two digits and five zero bytes.
constexpr int32_t kHeaderBytes = 11;

}  // namespace

KDWGFileType::KDWGFileType()
    : KEndMarkerFileType({"Autocad Drawing file", "dwg", 0x7FFFFFFF}, kHeaderBytes, 256), m_End(kSentinel, 16, 4)
{
    SetQuickPrefix(0, "AC10");
}

bool KDWGFileType::IsHeader(const tagRawSector& sector)
{
    static const uint8_t kZeros[5] = {};
    const uint8_t* p = sector.pData;
    return std::memcmp(p, "AC10", 4) == 0 && p[4] >= '0' && p[4] <= '9' && p[5] >= '0' && p[5] <= '9' &&
           std::memcmp(p + 6, kZeros, 5) == 0;
}

bool KDWGFileType::FindEnd(const tagRawSector& sector, int32_t& nEnd)
{
    return m_End.Find(sector, m_s64StartSector, nEnd);
}
