// "WAVE Sound" (.wav): a RIFF file of form "WAVE" whose first chunk is its format; the RIFF size gives its length.
#pragma once

#include "plugin/core/krawschemes.h"

class KWAVFileType final : public KLengthFieldFileType {
public:
    KWAVFileType();

protected:
    bool IsHeader(const tagRawSector& sector, uint32_t& u32Length) override;
};
