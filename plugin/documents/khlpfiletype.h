// "Help File" (.hlp): the plug-in's file type that reads its length from the header.
#pragma once

#include "plugin/core/krawschemes.h"

class KHLPFileType final : public KLengthFieldFileType {
public:
    KHLPFileType();

protected:
    bool IsHeader(const tagRawSector& sector, uint32_t& u32Length) override;
};
