// "ZIP file" (.zip): the plug-in's file type that searches its end marker.
#pragma once

#include "plugin/krawschemes.h"

class KZIPFileType final : public KEndMarkerFileType {
public:
    KZIPFileType();

protected:
    bool IsHeader(const tagRawSector& sector) override;
    bool FindEnd(const tagRawSector& sector, int32_t& nEnd) override;
};
