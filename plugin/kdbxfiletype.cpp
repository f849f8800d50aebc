#include "plugin/kdbxfiletype.h"

KDBXFileType::KDBXFileType() : KLengthFieldFileType({"Outlook Express Data File", "dbx", 0x7FFFFFFF}, 128, 256)
{
}

bool KDBXFileType::IsHeader(const tagRawSector& /*sector*/, uint32_t& /*u32Length*/)
{
    return false;  // the header test is not written yet: the type finds nothing
}
