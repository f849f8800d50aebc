#include "plugin/images/kpcxfiletype.h"

namespace {

const uint8_t kEnd[8] = {0xFC, 0xFC, 0xCC, 0xFC, 0xFC, 0xDC, 0xFC, 0xFC};
// The header's reserved filler: bytes 74 to 127.
constexpr int32_t kFillerStart = 74;
constexpr int32_t kHeaderBytes = 128;

}  // namespace

KPCXFileType::KPCXFileType()
    : KEndMarkerFileType({"Paintbrush file", "pcx", 0x7F000000}, kHeaderBytes, 256), m_End(kEnd, 8, 0)
{
    SetQuickTest(0, {0x0A});   // the manufacturer byte
    SetQuickPrefix(2, "\1");   // run-length encoding
}

bool KPCXFileType::IsHeader(const tagRawSector& sector)
{
    const uint8_t* p = sector.pData;
    if (p[0] != 0x0A || (p[1] != 0 && (p[1] < 2 || p[1] > 5)) || p[2] != 1)
        return false;
    for (int32_t i = kFillerStart; i < kHeaderBytes; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

bool KPCXFileType::FindEnd(const tagRawSector& sector, int32_t& nEnd)
{
    return m_End.Find(sector, m_s64StartSector, nEnd);
}
