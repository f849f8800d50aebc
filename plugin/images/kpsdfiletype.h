// "Adobe Photoshop" (.psd): the plug-in's file type that walks the file.
#pragma once

#include "plugin/core/krawschemes.h"

class KPSDFileType final : public KWalkFileType {
public:
    KPSDFileType();

protected:
    bool IsHeader(const tagRawSector& sector) override;
    bool Walk(KRawStreamReader& reader, const tagRawSector& sector, int64_t& s64Size) override;
};
