#include "plugin/krarfiletype.h"

KRARFileType::KRARFileType() : KEndMarkerFileType({"WinRAR File", "rar", 0x7FFFFFFF}, 9, 256)
{
}

bool KRARFileType::IsHeader(const tagRawSector& /*sector*/)
{
    return false;  // the header test is not written yet: the type finds nothing
}

bool KRARFileType::FindEnd(const tagRawSector& /*sector*/, int32_t& /*nEnd*/)
{
    return false;
}
