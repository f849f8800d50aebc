// "QuickTime Movie File" (.mov): the plug-in's file type that walks the file.
#pragma once

#include "plugin/krawschemes.h"

class KMOVFileType final : public KWalkFileType {
public:
    KMOVFileType();

protected:
    bool IsHeader(const tagRawSector& sector) override;
    bool Walk(KRawStreamReader& reader, const tagRawSector& sector, int64_t& s64Size) override;
};
