#include "plugin/documents/krarfiletype.h"

#include <cstring>

namespace {

// The marker block and the first byte of the usual main header's check value.
const uint8_t kSignature[8] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00, 0xCF};
// The end-of-archive block.
const uint8_t kEndBlock[7] = {0xC4, 0x3D, 0x7B, 0x00, 0x40, 0x07, 0x00};

}  // namespace

KRARFileType::KRARFileType() : KEndMarkerFileType({"WinRAR File", "rar", 0x7FFFFFFF}, 9, 256), m_End(kEndBlock, 7, 0)
{
    SetQuickPrefix(0, kSignature, 8);
}

bool KRARFileType::IsHeader(const tagRawSector& sector)
{
    return std::memcmp(sector.pData, kSignature, sizeof kSignature) == 0;
}

bool KRARFileType::FindEnd(const tagRawSector& sector, int32_t& nEnd)
{
    return m_End.Find(sector, m_s64StartSector, nEnd);
}
