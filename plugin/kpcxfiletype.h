// "Paintbrush file" (.pcx): the plug-in's file type that searches its end marker.
#pragma once

#include "plugin/krawschemes.h"

class KPCXFileType final : public KEndMarkerFileType {
public:
    KPCXFileType();

protected:
    bool IsHeader(const tagRawSector& sector) override;
    bool FindEnd(const tagRawSector& sector, int32_t& nEnd) override;
};
