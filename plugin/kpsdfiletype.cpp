#include "plugin/kpsdfiletype.h"

#include "plugin/krawstreamreader.h"

KPSDFileType::KPSDFileType() : KWalkFileType({"Adobe Photoshop", "psd", 0x7FFFFFFF}, 4, 256)
{
}

bool KPSDFileType::IsHeader(const tagRawSector& /*sector*/)
{
    return false;  // the header test is not written yet: the type finds nothing
}

bool KPSDFileType::Walk(KRawStreamReader& /*reader*/, const tagRawSector& /*sector*/, int64_t& /*s64Size*/)
{
    return false;
}
