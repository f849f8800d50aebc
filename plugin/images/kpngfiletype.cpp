/*
 * Recognizes a PNG by its 8-byte signature and finds its end by searching for fixed closing bytes,
 * without walking the chunks.
 */
#include "plugin/images/kpngfiletype.h"

#include <cstring>

namespace {

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// The IEND chunk's type and its CRC: the file's last 8 bytes.
const uint8_t kIEnd[8] = {'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};

}  // namespace

KPNGFileType::KPNGFileType() : KEndMarkerFileType({"PNG Image", "png", 0x40000000}, 9, 256), m_End(kIEnd, 8, 0)
{
    SetQuickPrefix(0, kSignature, 8);
    SetGuessBound(0xA00000);
}

bool KPNGFileType::IsHeader(const tagRawSector& sector)
{
    return std::memcmp(sector.pData, kSignature, sizeof kSignature) == 0;
}

bool KPNGFileType::FindEnd(const tagRawSector& sector, int32_t& nEnd)
{
    // IEND carries no data, so its CRC is constant and type plus CRC can be matched as eight fixed
    // bytes.
    return m_End.Find(sector, m_s64StartSector, nEnd);
}
