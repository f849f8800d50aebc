// "Icon file" (.ico): the plug-in's file type that reads its length from the icon directory.
#pragma once

#include "plugin/core/krawschemes.h"

class KICOFileType final : public KLengthFieldFileType {
public:
    KICOFileType();

protected:
    bool IsHeader(const tagRawSector& sector, uint32_t& u32Length) override;
};
