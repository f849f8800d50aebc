#include "plugin/kgiffiletype.h"

#include "plugin/krawstreamreader.h"

KGIFFileType::KGIFFileType() : KWalkFileType({"GIF Files", "gif", 0x40000}, 7, 256)
{
}

bool KGIFFileType::IsHeader(const tagRawSector& /*sector*/)
{
    return false;  // the header test is not written yet: the type finds nothing
}

bool KGIFFileType::Walk(KRawStreamReader& /*reader*/, const tagRawSector& /*sector*/, int64_t& /*s64Size*/)
{
    return false;
}
