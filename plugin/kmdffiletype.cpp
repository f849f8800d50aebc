#include "plugin/kmdffiletype.h"

KMDFFileType::KMDFFileType() : KStartOnlyFileType({"SQL Database File", "mdf", 0}, 105, 0x500000, 0x6400000)
{
}

bool KMDFFileType::IsHeader(const tagRawSector& /*sector*/)
{
    return false;  // the header test is not written yet: the type finds nothing
}
