#include "plugin/kmdbfiletype.h"

KMDBFileType::KMDBFileType() : KStartOnlyFileType({"Access Database File", "mdb", 0}, 41, 0x500000, 0x3200000)
{
}

bool KMDBFileType::IsHeader(const tagRawSector& /*sector*/)
{
    return false;  // the header test is not written yet: the type finds nothing
}
