// "text file" (.txt): a run of text bytes (TAB, LF, CR, 0x20 to 0x7F) that starts at a sector's start and ends at
// the first other byte.
#pragma once

#include "plugin/core/krawfiletype.h"

class KTXTFileType final : public KRawFileType {
public:
    KTXTFileType();
    void ScanThisFileType(const tagRawScanBuffer* pBuffer, IRawFileArray* pHits) override;

private:
    // Reports the open file (when it reaches the threshold) and closes it.
    void EndFile(IRawFileArray* pHits);
};
