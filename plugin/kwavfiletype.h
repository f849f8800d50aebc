// "WAVE Sound" (.wav): the plug-in's file type that reads its length from the header.
#pragma once

#include "plugin/krawschemes.h"

class KWAVFileType final : public KLengthFieldFileType {
public:
    KWAVFileType();

protected:
    bool IsHeader(const tagRawSector& sector, uint32_t& u32Length) override;
};
