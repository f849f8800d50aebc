// "Bitmap Image" (.bmp): the plug-in's file type that reads its length from the header.
#pragma once

#include "plugin/core/krawschemes.h"

class KBMPFileType final : public KLengthFieldFileType {
public:
    KBMPFileType();

protected:
    bool IsHeader(const tagRawSector& sector, uint32_t& u32Length) override;
};
