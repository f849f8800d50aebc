#include "plugin/k3gpfiletype.h"

#include "plugin/krawstreamreader.h"

K3GPFileType::K3GPFileType() : KWalkFileType({"3GP Video File", "3gp", 0x7FFFFFFF}, 512, 512)
{
}

bool K3GPFileType::IsHeader(const tagRawSector& /*sector*/)
{
    return false;  // the header test is not written yet: the type finds nothing
}

bool K3GPFileType::Walk(KRawStreamReader& /*reader*/, const tagRawSector& /*sector*/, int64_t& /*s64Size*/)
{
    return false;
}
