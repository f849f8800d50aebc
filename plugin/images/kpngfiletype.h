// "PNG Image" (.png): the plug-in's file type that searches its end marker, the IEND chunk with its CRC.
#pragma once

#include "plugin/core/kendmarkersearch.h"
#include "plugin/core/krawschemes.h"

class KPNGFileType final : public KEndMarkerFileType {
public:
    KPNGFileType();

protected:
    bool IsHeader(const tagRawSector& sector) override;
    bool FindEnd(const tagRawSector& sector, int32_t& nEnd) override;

private:
    KEndMarkerSearch m_End;
};
