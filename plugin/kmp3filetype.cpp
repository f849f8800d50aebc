#include "plugin/kmp3filetype.h"

#include "plugin/krawstreamreader.h"

KMP3FileType::KMP3FileType() : KWalkFileType({"MPEG Audio Layer 3", "mp3", 0x4000000}, 3, 16384)
{
}

bool KMP3FileType::IsHeader(const tagRawSector& /*sector*/)
{
    return false;  // the header test is not written yet: the type finds nothing
}

bool KMP3FileType::Walk(KRawStreamReader& /*reader*/, const tagRawSector& /*sector*/, int64_t& /*s64Size*/)
{
    return false;
}
