#include "plugin/kmp4filetype.h"

#include "plugin/krawstreamreader.h"

KMP4FileType::KMP4FileType() : KWalkFileType({"MP4 Video File", "mp4", 0x7FFFFFFF}, 512, 512)
{
}

bool KMP4FileType::IsHeader(const tagRawSector& /*sector*/)
{
    return false;  // the header test is not written yet: the type finds nothing
}

bool KMP4FileType::Walk(KRawStreamReader& /*reader*/, const tagRawSector& /*sector*/, int64_t& /*s64Size*/)
{
    return false;
}
