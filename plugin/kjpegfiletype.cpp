#include "plugin/kjpegfiletype.h"

KJPEGFileType::KJPEGFileType() : KJPEGFileType({"JPEG Graphics file", "jpg", 0x4000000})
{
}

KJPEGFileType::KJPEGFileType(const tagRawTypeFacts& facts) : KWalkFileType(facts, 8, 512)
{
}

int32_t KJPEGFileType::IsMyFormat(const uint8_t* /*pData*/, int32_t /*nLength*/, int32_t /*nIgnored*/)
{
    return 0;  // the header test is not written yet: the type finds nothing
}

bool KJPEGFileType::IsHeader(const tagRawSector& sector)
{
    return IsMyFormat(sector.pData, sector.nBytes, 0) != 0;
}

bool KJPEGFileType::Walk(KRawStreamReader& /*reader*/, const tagRawSector& /*sector*/, int64_t& /*s64Size*/)
{
    return false;
}
