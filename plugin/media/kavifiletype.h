// "AVI Clip" (.avi): a RIFF file of form "AVI " that begins with a list, followed by the "AVIX" RIFF chunks of an
// OpenDML file, if any.
#pragma once

#include "plugin/core/krawschemes.h"

class KAVIFileType final : public KWalkFileType {
public:
    KAVIFileType();

protected:
    bool IsHeader(const tagRawSector& sector) override;
    bool Walk(KRawStreamReader& reader, const tagRawSector& sector, int64_t& s64Size) override;
    // The first RIFF chunk's size, then every "AVIX" RIFF chunk that follows it; ends at a chunk of another kind,
    // at a read that fails, and at 128 GiB or the type's maximum.
    bool WalkRiff(KRawStreamReader& reader, const tagRawSector& sector, int64_t& s64Size);
};
