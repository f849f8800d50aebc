#include "plugin/kmovfiletype.h"

#include "plugin/krawstreamreader.h"

KMOVFileType::KMOVFileType() : KWalkFileType({"QuickTime Movie File", "mov", 0x7FFFFFFF}, 512, 512)
{
}

bool KMOVFileType::IsHeader(const tagRawSector& /*sector*/)
{
    return false;  // the header test is not written yet: the type finds nothing
}

bool KMOVFileType::Walk(KRawStreamReader& /*reader*/, const tagRawSector& /*sector*/, int64_t& /*s64Size*/)
{
    return false;
}
