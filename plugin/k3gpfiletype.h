// "3GP Video File" (.3gp): the plug-in's file type that walks the file.
#pragma once

#include "plugin/krawschemes.h"

class K3GPFileType final : public KWalkFileType {
public:
    K3GPFileType();

protected:
    bool IsHeader(const tagRawSector& sector) override;
    bool Walk(KRawStreamReader& reader, const tagRawSector& sector, int64_t& s64Size) override;
};
