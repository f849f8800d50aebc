/*
 * Binds three file types to one shared ASF scanner; they differ in the name, extension and subtype
 * code passed to the base, while Scanner() returns the same instance.
 */
#include "plugin/media/kasfsubtypes.h"

#include "plugin/media/kasfcorefiletype.h"

KRawSharedScanner& KASFSubtypeFileType::Scanner()
{
    return KASFCoreFileType::Instance();
}

KASFFileType::KASFFileType() : KASFSubtypeFileType({"ASF Files", "asf", 0}, KASFCoreFileType::kCodePlain)
{
}

KWMAFileType::KWMAFileType()
    : KASFSubtypeFileType({"Windows Media Audio File", "wma", 0}, KASFCoreFileType::kCodeAudio)
{
}

KWMVFileType::KWMVFileType()
    : KASFSubtypeFileType({"Windows Media Video File", "wmv", 0}, KASFCoreFileType::kCodeVideo)
{
}
