// "SWF File" (.swf): a plain ("FWS") or compressed ("CWS") movie, whose header gives its length.
#pragma once

#include "plugin/core/krawschemes.h"

class KSWFFileType final : public KLengthFieldFileType {
public:
    KSWFFileType();

protected:
    bool IsHeader(const tagRawSector& sector, uint32_t& u32Length) override;
};
