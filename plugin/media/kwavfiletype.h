// "WAVE Sound" (.wav): a RIFF file of form "WAVE" whose first chunk is its format; the RIFF size, an unsigned 32-bit
// value, and its 8-byte chunk header give its length (up to 4 GiB and 7 bytes).
#pragma once

#include "plugin/core/krawschemes.h"

class KWAVFileType final : public KLengthFieldFileType {
public:
    KWAVFileType();

protected:
    bool IsHeader(const tagRawSector& sector, uint32_t& u32Length) override;
    int64_t SizeFromLength(uint32_t u32Length) const override { return int64_t{u32Length} + 8; }
};
