// "JPEG Graphics file" (.jpg): the plug-in's file type that walks the file's markers.
#pragma once

#include "plugin/krawschemes.h"

class KJPEGFileType : public KWalkFileType {
public:
    KJPEGFileType();
    // The header test at the start of a sector: nonzero when the data begins a file of this type. The third
    // argument is not used.
    virtual int32_t IsMyFormat(const uint8_t* pData, int32_t nLength, int32_t nIgnored);

protected:
    explicit KJPEGFileType(const tagRawTypeFacts& facts);
    bool IsHeader(const tagRawSector& sector) override;
    bool Walk(KRawStreamReader& reader, const tagRawSector& sector, int64_t& s64Size) override;
};
