// The shared scanner of the OpenDocument files: zip files whose stored first entry "mimetype" names the kind of
// document.
#pragma once

#include "plugin/krawschemes.h"
#include "plugin/krawsharedscanner.h"

class KOpenDocumentScanner final : public KRawSharedScannerType<KEndMarkerFileType> {
public:
    // The scanner, built at its first use and kept until the library is unloaded.
    static KOpenDocumentScanner& Instance();

    // Back to the initial state; -1.
    int32_t Reset();

protected:
    bool IsHeader(const tagRawSector& sector) override;
    bool FindEnd(const tagRawSector& sector, int32_t& nEnd) override;

private:
    KOpenDocumentScanner();
};
