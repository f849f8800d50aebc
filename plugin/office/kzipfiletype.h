// "ZIP file" (.zip): a local file header of a plain archive's first entry opens the file, and the end of its central
// directory ends it.
#pragma once

#include <cstdint>

#include "plugin/core/krawschemes.h"

class KZIPFileType final : public KEndMarkerFileType {
public:
    KZIPFileType();

    // Also forgets the document last opened.
    int32_t Initiate() override;
    // The end-marker scan, except that the files opened by a document's first entry are not reported.
    void ScanThisFileType(const tagRawScanBuffer* pBuffer, IRawFileArray* pHits) override;

protected:
    // Version needed 10 and no flags (a stored first entry), as always; any other archive's first entry only while
    // no archive is open (the entries of an open archive begin with the same header). The first entry of a
    // document that a zip-based document scanner takes opens a file too, so that its entries are passed over up
    // to its end record, but that file is not reported.
    bool IsHeader(const tagRawSector& sector) override;
    bool FindEnd(const tagRawSector& sector, int32_t& nEnd) override;

private:
    class KDocumentFilter;

    bool m_bDocumentOpened = false;      // a document's first entry was met in this pass
    uint64_t m_u64DocumentSector = 0;    // the sector where the last one starts
};
