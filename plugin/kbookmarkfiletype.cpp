#include "plugin/kbookmarkfiletype.h"

KBookmarkFileType::KBookmarkFileType() : KEndMarkerFileType({"FireFox Bookmarks File", "html", 0x100000}, 49, 16384)
{
}

bool KBookmarkFileType::IsHeader(const tagRawSector& /*sector*/)
{
    return false;  // the header test is not written yet: the type finds nothing
}

bool KBookmarkFileType::FindEnd(const tagRawSector& /*sector*/, int32_t& /*nEnd*/)
{
    return false;
}
