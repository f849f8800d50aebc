/*
 * Gives six document types one compound-file scanner in common, each picking its documents by a
 * fixed code.
 */
#include "plugin/office/kolesubtypes.h"

#include "plugin/office/kolecompoundfiletype.h"

KRawSharedScanner& KOleSubtypeFileType::Scanner()
{
    return KOleCompoundFileType::Instance();
}

// Codes 2 to 7 repeat KOleCompoundFileType's enum from kWord to kPublisher and must change with
// it; 1 is kOther, which has no type here.
KDOCFileType::KDOCFileType() : KOleSubtypeFileType({"Office WORD Document", "doc", 0}, 2)
{
}

KXLSFileType::KXLSFileType() : KOleSubtypeFileType({"Office Excel Document", "xls", 0}, 3)
{
}

KPPTFileType::KPPTFileType() : KOleSubtypeFileType({"Office PowerPoint Document", "ppt", 0}, 4)
{
}

KVSDFileType::KVSDFileType() : KOleSubtypeFileType({"Office VISIO Document", "vsd", 0}, 5)
{
}

KMPPFileType::KMPPFileType() : KOleSubtypeFileType({"Office Project Document", "mpp", 0}, 6)
{
}

KPUBFileType::KPUBFileType() : KOleSubtypeFileType({"Office Publisher Document", "pub", 0}, 7)
{
}
