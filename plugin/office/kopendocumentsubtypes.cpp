/*
 * Connects five document types to one OpenDocument scanner, which they also reset at both ends of
 * a pass.
 */
#include "plugin/office/kopendocumentsubtypes.h"

#include "plugin/office/kopendocumentscanner.h"

KRawSharedScanner& KOpenDocumentSubtypeFileType::Scanner()
{
    return KOpenDocumentScanner::Instance();
}

// Reset acts on the single instance, so a call through one type resets the scanner for all five.
int32_t KOpenDocumentSubtypeFileType::BeginScan()
{
    return KOpenDocumentScanner::Instance().Reset();
}

int32_t KOpenDocumentSubtypeFileType::EndScan()
{
    return KOpenDocumentScanner::Instance().Reset();
}

// The code must equal KOpenDocumentScanner::kText, whose value comes from zipformat; likewise
// those below, up to 5 for kDatabase.
KODTFileType::KODTFileType() : KOpenDocumentSubtypeFileType({"OpenOffice2 Text File", "odt", 0}, 1)
{
}

KODSFileType::KODSFileType() : KOpenDocumentSubtypeFileType({"OpenOffice2 Spreadsheet File", "ods", 0}, 2)
{
}

KODPFileType::KODPFileType() : KOpenDocumentSubtypeFileType({"OpenOffice2 Presentation File", "odp", 0}, 3)
{
}

KODGFileType::KODGFileType() : KOpenDocumentSubtypeFileType({"OpenOffice2 Drawing File", "odg", 0}, 4)
{
}

KODBFileType::KODBFileType() : KOpenDocumentSubtypeFileType({"OpenOffice2 DataBase File", "odb", 0}, 5)
{
}
