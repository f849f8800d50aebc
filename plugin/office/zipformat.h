// The zip facts that the zip archive type and the zip-based document scanners share: the local file header's
// layout, what an archive's and a document's first entry look like, and the search for the end of the central
// directory. The types use these and never one another.
#pragma once

#include <cstdint>

#include "plugin/core/krawfiletype.h"

namespace zipformat {

// A local file header: its signature at 0, version needed and flags as one u32 at 4, the compression method at 8,
// the name's length at 26, the file name at 30.
constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr int32_t kLocalHeaderMethod = 8;
constexpr int32_t kLocalHeaderNameLength = 26;
constexpr int32_t kLocalHeaderName = 30;

// The versions needed that an archive's first entry may state.
constexpr uint16_t kLowestVersion = 10;
constexpr uint16_t kHighestVersion = 63;

// The name of an Office 2007 document's first entry as the office suite writes it, and the smallest sector that
// holds the local header and the longer of the names such a first entry has.
constexpr char kContentTypes[] = "[Content_Types].xml";
constexpr int32_t kOfficeDocumentHeaderBytes = 51;

// The kinds of OpenDocument file that a first entry "mimetype" names.
enum : int32_t {
    kNoOpenDocument = 0,
    kOpenDocumentText = 1,
    kOpenDocumentSpreadsheet = 2,
    kOpenDocumentPresentation = 3,
    kOpenDocumentGraphics = 4,
    kOpenDocumentDatabase = 5,
};

// The first end-of-central-directory record of a single-disk archive that starts in the sector: "PK" 05 06 and two
// zero disk numbers, at any offset k of the sector (the record may run on into the next sectors). On success nEnd =
// k + 22 + the comment's length: the whole record with its comment. Bytes past the scan buffer are read through the
// volume, and only for a record that starts in the buffer's last bytes; when the comment's length cannot be read
// there, the record counts without its comment.
bool FindEndOfCentralDirectory(const tagRawSector& sector, int32_t& nEnd);

// A local file header at the sector's start whose fields are those of an archive's first entry as archivers write
// it: version needed 10 to 63, flags of no more than u32FlagsAllowed, a known compression method, and a name of at
// least one byte without a zero byte, held in the sector.
bool IsArchiveHeader(const tagRawSector& sector, uint32_t u32FlagsAllowed);

// A local header of version 20 at the sector's start whose entry is "[Content_Types].xml" or "_rels/.rels"
// (without regard to ASCII case), unencrypted, as the office suites write an Office 2007 document's first entry.
bool IsOfficeDocumentHeader(const tagRawSector& sector);

// The smallest sector in which an OpenDocument file's first entry is looked for.
constexpr int32_t kOpenDocumentMinSector = 512;

// The kind of the local file header at the start of a sector of at least kOpenDocumentMinSector bytes: a stored first
// entry "mimetype" (flags 0, or only the flag of UTF-8 names) whose content begins with a known media type;
// kNoOpenDocument otherwise.
int32_t OpenDocumentKind(const uint8_t* pSector);

}  // namespace zipformat
