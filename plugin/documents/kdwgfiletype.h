// "Autocad Drawing file" (.dwg): the plug-in's file type that searches its end marker.
#pragma once

#include "plugin/core/kendmarkersearch.h"
#include "plugin/core/krawschemes.h"

class KDWGFileType final : public KEndMarkerFileType {
public:
    KDWGFileType();

protected:
    bool IsHeader(const tagRawSector& sector) override;
    bool FindEnd(const tagRawSector& sector, int32_t& nEnd) override;

private:
    KEndMarkerSearch m_End;
};
