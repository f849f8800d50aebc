// The shared scanner of the ASF media files: it reads each file's header objects and keeps one hit per file with
// the code of its kind (audio, video or plain ASF).
#pragma once

#include "plugin/krawschemes.h"
#include "plugin/krawsharedscanner.h"

class KASFCoreFileType final : public KRawSharedScannerType<KWalkFileType> {
public:
    // The scanner, built at its first use and kept until the library is unloaded.
    static KASFCoreFileType& Instance();

protected:
    bool IsHeader(const tagRawSector& sector) override;
    bool Walk(KRawStreamReader& reader, const tagRawSector& sector, int64_t& s64Size) override;

private:
    KASFCoreFileType();
};
