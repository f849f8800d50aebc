// "text file" (.txt): the plug-in's file type that counts runs of text bytes.
#pragma once

#include "plugin/krawfiletype.h"

class KTXTFileType final : public KRawFileType {
public:
    KTXTFileType();
    void ScanThisFileType(const tagRawScanBuffer* pBuffer, IRawFileArray* pHits) override;
};
