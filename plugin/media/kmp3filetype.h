// "MPEG Audio Layer 3" (.mp3): a walk over the MPEG audio frames from a frame header, or from an ID3 tag, at the
// start of a sector.
#pragma once

#include <cstdint>

#include "plugin/core/krawschemes.h"

class KMP3FileType final : public KWalkFileType {
public:
    KMP3FileType();

    // Forgets the last reported file too, so nothing of one pass reaches the next.
    int32_t Initiate() override;

    // True when the data holds at least 3 bytes and begins with "ID3", or with a layer III frame sync (FF FB or
    // FF FA of MPEG-1, FF F3 or FF F2 of MPEG-2, FF E3 or FF E2 of MPEG-2.5).
    static bool IsFrameStart(const uint8_t* pData, int64_t s64Length);

protected:
    bool IsHeader(const tagRawSector& sector) override;
    bool Walk(KRawStreamReader& reader, const tagRawSector& sector, int64_t& s64Size) override;

private:
    // The last file this type reported, as its first sector and the sector near its end: a frame header found
    // strictly between the two lies inside that file and starts nothing.
    bool m_bHaveLast = false;
    uint64_t m_u64LastFirst = 0;
    uint64_t m_u64LastEnd = 0;
};
