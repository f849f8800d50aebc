// "MPEG Audio Layer 3" (.mp3): the plug-in's file type that walks the file.
#pragma once

#include "plugin/krawschemes.h"

class KMP3FileType final : public KWalkFileType {
public:
    KMP3FileType();

protected:
    bool IsHeader(const tagRawSector& sector) override;
    bool Walk(KRawStreamReader& reader, const tagRawSector& sector, int64_t& s64Size) override;
};
