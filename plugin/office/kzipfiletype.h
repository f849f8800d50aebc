// "ZIP file" (.zip): a local file header of a plain archive's first entry opens the file, and the end of its central
// directory ends it. The end search is shared with the zip-based document scanners.
#pragma once

#include <cstdint>

#include "plugin/core/krawschemes.h"

class KZIPFileType final : public KEndMarkerFileType {
public:
    // A local file header: its signature at 0, version needed and flags as one u32 at 4, the compression method at
    // 8, the name's length at 26, the file name at 30.
    static constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
    static constexpr int32_t kLocalHeaderMethod = 8;
    static constexpr int32_t kLocalHeaderNameLength = 26;
    static constexpr int32_t kLocalHeaderName = 30;

    KZIPFileType();

    // Also forgets the document last opened.
    int32_t Initiate() override;
    // The end-marker scan, except that the files opened by a document's first entry are not reported.
    void ScanThisFileType(const tagRawScanBuffer* pBuffer, IRawFileArray* pHits) override;

    // The first end-of-central-directory record of a single-disk archive that starts in the sector: "PK" 05 06 and
    // two zero disk numbers, at any offset k of the sector (the record may run on into the next sectors). On success
    // nEnd = k + 22 + the comment's length: the whole record with its comment. Bytes past the scan buffer are read
    // through the volume, and only for a record that starts in the buffer's last bytes; when the comment's length
    // cannot be read there, the record counts without its comment.
    static bool FindEndOfCentralDirectory(const tagRawSector& sector, int32_t& nEnd);

    // A local file header at the sector's start whose fields are those of an archive's first entry as archivers
    // write it: version needed 10 to 63, flags of no more than encryption, the compression options, a data
    // descriptor and UTF-8 names, a known compression method, and a name of at least one byte, held in the sector.
    static bool IsArchiveHeader(const tagRawSector& sector, uint32_t u32FlagsAllowed);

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
