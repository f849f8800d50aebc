#include "plugin/km4afiletype.h"

#include "plugin/krawstreamreader.h"

KM4AFileType::KM4AFileType() : KWalkFileType({"MP4 Audio File", "m4a", 0x7FFFFFFF}, 512, 512)
{
}

bool KM4AFileType::IsHeader(const tagRawSector& /*sector*/)
{
    return false;  // the header test is not written yet: the type finds nothing
}

bool KM4AFileType::Walk(KRawStreamReader& /*reader*/, const tagRawSector& /*sector*/, int64_t& /*s64Size*/)
{
    return false;
}
