// The end search of a file type whose files end with a fixed marker (and a fixed number of bytes after it that
// still belong to the file). The open file is searched one sector at a time; the last bytes of each sector are
// carried to the next one, so a marker that runs across a sector boundary, or whose trailing bytes do, is found in
// the sector where the file ends.
#pragma once

#include <cstdint>

#include "plugin/core/krawfiletype.h"

class KEndMarkerSearch {
public:
    static constexpr int32_t kMaxMarker = 24;

    // The marker's bytes (1 to kMaxMarker of them, kept by pointer: a static table) and the bytes after it that end
    // the file (0 to kMaxMarker).
    KEndMarkerSearch(const uint8_t* pMarker, int32_t nMarker, int32_t nTrailer);

    // Searches one sector of the file that began at sector u64StartSector. On success nEnd is the count of this
    // sector's bytes that belong to the file (1 to bytes per sector): the first marker of the file, in file order,
    // whose trailing bytes end in this sector. Bytes carried from the sector before are used only when that sector
    // was searched just before this one and belongs to the same file.
    bool Find(const tagRawSector& sector, uint64_t u64StartSector, int32_t& nEnd);

private:
    const uint8_t* m_pMarker;
    int32_t m_nMarker;
    int32_t m_nTrailer;
    uint8_t m_Tail[2 * kMaxMarker];  // the last bytes of the sector searched before
    int32_t m_nTail = 0;
    uint64_t m_u64TailSector = 0;
};

namespace rawbytes {

// The first offset k <= nLast with the marker at k, searched by its first byte; -1 when there is none. The caller
// guarantees that k + nMarker <= the bytes it holds for every k <= nLast.
int64_t FindMarker(const uint8_t* p, int64_t nLast, const uint8_t* pMarker, int32_t nMarker);

}  // namespace rawbytes
