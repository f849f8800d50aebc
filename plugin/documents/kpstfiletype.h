// "Outlook Data File" (.pst): the plug-in's file type that reads its length from the header.
#pragma once

#include "plugin/core/krawschemes.h"

class KPSTFileType final : public KLengthFieldFileType {
public:
    KPSTFileType();

protected:
    bool IsHeader(const tagRawSector& sector, uint32_t& u32Length) override;
};
