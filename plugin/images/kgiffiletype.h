// "GIF Files" (.gif): the plug-in's file type that walks the file's blocks to its trailer.
#pragma once

#include "plugin/core/krawschemes.h"

class KGIFFileType final : public KWalkFileType {
public:
    KGIFFileType();

protected:
    bool IsHeader(const tagRawSector& sector) override;
    bool Walk(KRawStreamReader& reader, const tagRawSector& sector, int64_t& s64Size) override;
};
