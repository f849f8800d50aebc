#include "plugin/office/kzipfiletype.h"

#include "plugin/core/rawbytes.h"

namespace {

// Version needed 10 and no flags: how a plain archive's stored first entry begins.
constexpr uint32_t kPlainVersionAndFlags = 0x0000000A;
constexpr int32_t kEndRecordBytes = 22;
constexpr uint8_t kEndOfCentralDirectory[8] = {'P', 'K', 5, 6, 0, 0, 0, 0};

}  // namespace

KZIPFileType::KZIPFileType() : KEndMarkerFileType({"ZIP file", "zip", 0x7FFFFFFF}, 9, 256)
{
    SetQuickPrefix(0, "PK\3\4\x0A\0\0\0");   // local header, version and flags
}

bool KZIPFileType::IsHeader(const tagRawSector& sector)
{
    return rawbytes::U32LE(sector.pData) == kLocalHeaderSignature &&
           rawbytes::U32LE(sector.pData + 4) == kPlainVersionAndFlags;
}

bool KZIPFileType::FindEnd(const tagRawSector& sector, int32_t& nEnd)
{
    return FindEndOfCentralDirectory(sector.pData, sector.nBytes, nEnd);
}

bool KZIPFileType::FindEndOfCentralDirectory(const uint8_t* pData, int32_t nBytes, int32_t& nEnd)
{
    const int64_t pattern = sizeof kEndOfCentralDirectory;
    const int64_t k = rawbytes::FindBytes(pData, nBytes, kEndOfCentralDirectory, pattern, nBytes - pattern);
    if (k < 0)
        return false;
    nEnd = static_cast<int32_t>(k) + kEndRecordBytes;
    return true;
}
