// "ZIP file" (.zip): a local file header of a stored, unflagged first entry opens the file, and the end of its
// central directory ends it. The end search is shared with the zip-based document scanners.
#pragma once

#include <cstdint>

#include "plugin/core/krawschemes.h"

class KZIPFileType final : public KEndMarkerFileType {
public:
    // A local file header: its signature at 0, version needed and flags as one u32 at 4, the file name at 30.
    static constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
    static constexpr int32_t kLocalHeaderName = 30;

    KZIPFileType();

    // The first end-of-central-directory record of a single-disk archive in the sector: "PK" 05 06 and two zero
    // disk numbers, at an offset k with k + 8 < the sector's size (a record that starts in the last 8 bytes is not
    // seen). On success nEnd = k + 22, the record without its comment, which may run into the next sector.
    static bool FindEndOfCentralDirectory(const uint8_t* pData, int32_t nBytes, int32_t& nEnd);

protected:
    bool IsHeader(const tagRawSector& sector) override;
    bool FindEnd(const tagRawSector& sector, int32_t& nEnd) override;
};
