// "MP4 Video File" (.mp4): the plug-in's file type that walks the file.
#pragma once

#include "plugin/krawschemes.h"

class KMP4FileType final : public KWalkFileType {
public:
    KMP4FileType();

protected:
    bool IsHeader(const tagRawSector& sector) override;
    bool Walk(KRawStreamReader& reader, const tagRawSector& sector, int64_t& s64Size) override;
};
