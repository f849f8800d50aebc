// "CAB File" (.cab): the plug-in's file type that reads its length from the header.
#pragma once

#include "plugin/core/krawschemes.h"

class KCABFileType final : public KLengthFieldFileType {
public:
    KCABFileType();

protected:
    bool IsHeader(const tagRawSector& sector, uint32_t& u32Length) override;
};
