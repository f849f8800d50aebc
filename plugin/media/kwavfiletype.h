// "WAVE Sound" (.wav): a RIFF file of form "WAVE" whose first chunk is its format; the RIFF size, an unsigned 32-bit
// value, and its 8-byte chunk header give its length (up to 4 GiB and 6 bytes).
#pragma once

#include "plugin/core/krawschemes.h"

class KWAVFileType final : public KLengthFieldFileType {
public:
    KWAVFileType();

protected:
    bool IsHeader(const tagRawSector& sector, uint32_t& u32Length) override;
    // All ones is the mark of a writer that could not go back to fill the size in: no length (no hit).
    int64_t SizeFromLength(uint32_t u32Length) const override
    {
        return u32Length == 0xFFFFFFFFu ? -1 : int64_t{u32Length} + 8;
    }
};
