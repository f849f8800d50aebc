// "Outlook Express Data File" (.dbx): the plug-in's file type that reads its length from the header.
#pragma once

#include "plugin/core/krawschemes.h"

class KDBXFileType final : public KLengthFieldFileType {
public:
    KDBXFileType();

protected:
    bool IsHeader(const tagRawSector& sector, uint32_t& u32Length) override;
};
