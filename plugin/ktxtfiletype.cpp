#include "plugin/ktxtfiletype.h"

KTXTFileType::KTXTFileType() : KRawFileType({"text file", "txt", 0x10000})
{
}

void KTXTFileType::ScanThisFileType(const tagRawScanBuffer* /*pBuffer*/, IRawFileArray* /*pHits*/)
{
    // The detector is not written yet: the type finds nothing.
}
