// "Adobe PDF file" (.pdf): the plug-in's file type that searches its end marker.
#pragma once

#include "plugin/krawschemes.h"

class KPDFFileType final : public KEndMarkerFileType {
public:
    KPDFFileType();

protected:
    bool IsHeader(const tagRawSector& sector) override;
    bool FindEnd(const tagRawSector& sector, int32_t& nEnd) override;
};
