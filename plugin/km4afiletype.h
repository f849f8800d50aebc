// "MP4 Audio File" (.m4a): the plug-in's file type that walks the file.
#pragma once

#include "plugin/krawschemes.h"

class KM4AFileType final : public KWalkFileType {
public:
    KM4AFileType();

protected:
    bool IsHeader(const tagRawSector& sector) override;
    bool Walk(KRawStreamReader& reader, const tagRawSector& sector, int64_t& s64Size) override;
};
