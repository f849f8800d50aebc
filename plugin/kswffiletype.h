// "SWF File" (.swf): the plug-in's file type that reads its length from the header.
#pragma once

#include "plugin/krawschemes.h"

class KSWFFileType final : public KLengthFieldFileType {
public:
    KSWFFileType();

protected:
    bool IsHeader(const tagRawSector& sector, uint32_t& u32Length) override;
};
