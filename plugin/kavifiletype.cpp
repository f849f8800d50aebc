#include "plugin/kavifiletype.h"

#include "plugin/krawstreamreader.h"

KAVIFileType::KAVIFileType() : KWalkFileType({"AVI Clip", "avi", 0x2000000000}, 17, 256)
{
}

bool KAVIFileType::IsHeader(const tagRawSector& /*sector*/)
{
    return false;  // the header test is not written yet: the type finds nothing
}

bool KAVIFileType::Walk(KRawStreamReader& /*reader*/, const tagRawSector& /*sector*/, int64_t& /*s64Size*/)
{
    return false;
}
