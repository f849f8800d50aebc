// "QuickTime Movie File" (.mov): a movie box, or a file-type box of the QuickTime brand, at the start of a sector,
// then every box that a movie file holds at its top level, up to the type's maximum.
#pragma once

#include "plugin/media/kisomediafiletype.h"

class KMOVFileType final : public KIsoMediaFileType {
public:
    KMOVFileType();

protected:
    bool IsHeader(const tagRawSector& sector) override;
    bool Walk(KRawStreamReader& reader, const tagRawSector& sector, int64_t& s64Size) override;
    // Adds box sizes for as long as the boxes are of a movie's types and sizes; ends at a box that is not, at a
    // read that fails, and at the type's maximum.
    bool WalkAtoms(KRawStreamReader& reader, const tagRawSector& sector, int64_t& s64Size);
};
