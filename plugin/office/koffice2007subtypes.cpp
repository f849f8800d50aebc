/*
 * Binds three document types to one shared scanner; they differ only in name, extension and
 * subtype code.
 */
#include "plugin/office/koffice2007subtypes.h"

#include "plugin/office/koffice2007filetype.h"

KRawSharedScanner& KOffice2007SubtypeFileType::Scanner()
{
    return KOffice2007FileType::Instance();
}

// The codes 1, 2 and 3 must stay equal to KOffice2007FileType's kWord, kExcel and kPowerPoint.
KDOCXFileType::KDOCXFileType() : KOffice2007SubtypeFileType({"Office2007 Word Document", "docx", 0}, 1)
{
}

KXLSXFileType::KXLSXFileType() : KOffice2007SubtypeFileType({"Office2007 Excel Document", "xlsx", 0}, 2)
{
}

KPPTXFileType::KPPTXFileType() : KOffice2007SubtypeFileType({"Office2007 PowerPoint Document", "pptx", 0}, 3)
{
}
