// "FireFox Bookmarks File" (.html): a bookmark page that begins with its doctype and ends just past the "</DL><p>"
// that text no longer follows, and the line end (CR LF, LF or CR) right after it.
#pragma once

#include "plugin/media/kmarkupfiletype.h"
#include "plugin/core/krawschemes.h"

class KBookmarkFileType final : public KEndMarkerFileType {
public:
    KBookmarkFileType();
    int32_t Initiate() override;
    uint32_t QueryInfo(int32_t nId, void* pOut, int32_t nSize) override
    {
        return QueryTextTypeInfo(nId, pOut, nSize);
    }

protected:
    bool IsHeader(const tagRawSector& sector) override;
    bool FindEnd(const tagRawSector& sector, int32_t& nEnd) override;

private:
    static constexpr int32_t kTrailBytes = 4;
    // The 4 bytes from offset nAt of the sector (which may lie past it, in the volume); false when no reader can
    // be had for those past the buffer.
    static bool ReadTrail(const tagRawSector& sector, int64_t nAt, uint8_t (&trail)[kTrailBytes]);
    // True when one of the 4 bytes from offset nAt of the sector (which may lie past it) is not a text byte.
    static bool TextEndsAt(const tagRawSector& sector, int64_t nAt);

    KMarkerTail m_Tail;
};
