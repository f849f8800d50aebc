// "Paintbrush file" (.pcx): the plug-in's file type that decodes the run-length lines its header announces (and
// the palette after them) to the file's end; when the header describes no image, it searches its end marker, the
// last colours of the palette that ends the files it finds.
#pragma once

#include "plugin/core/kendmarkersearch.h"
#include "plugin/core/krawschemes.h"

class KPCXFileType final : public KEndMarkerFileType {
public:
    KPCXFileType();

protected:
    bool IsHeader(const tagRawSector& sector) override;
    bool FindEnd(const tagRawSector& sector, int32_t& nEnd) override;
    int64_t SizeFromHeader(const tagRawSector& sector) override;

private:
    KEndMarkerSearch m_End;
};
