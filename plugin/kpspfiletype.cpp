#include "plugin/kpspfiletype.h"

#include "plugin/krawstreamreader.h"

KPSPFileType::KPSPFileType() : KWalkFileType({"Paint Shop Pro", "psp", 0x7FFFFFFF}, 33, 256)
{
}

bool KPSPFileType::IsHeader(const tagRawSector& /*sector*/)
{
    return false;  // the header test is not written yet: the type finds nothing
}

bool KPSPFileType::Walk(KRawStreamReader& /*reader*/, const tagRawSector& /*sector*/, int64_t& /*s64Size*/)
{
    return false;
}
