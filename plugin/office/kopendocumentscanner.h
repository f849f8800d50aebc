// The shared scanner of the OpenDocument files: zip files whose stored first entry "mimetype" names the kind of
// document.
#pragma once

#include <cstdint>

#include "plugin/core/krawschemes.h"
#include "plugin/core/krawsharedscanner.h"
#include "plugin/office/zipformat.h"

class KOpenDocumentScanner final : public KRawSharedScannerType<KEndMarkerFileType> {
public:
    // Subtype codes: the kind of document that the media type names.
    enum : int32_t {
        kNone = zipformat::kNoOpenDocument,
        kText = zipformat::kOpenDocumentText,
        kSpreadsheet = zipformat::kOpenDocumentSpreadsheet,
        kPresentation = zipformat::kOpenDocumentPresentation,
        kGraphics = zipformat::kOpenDocumentGraphics,
        kDatabase = zipformat::kOpenDocumentDatabase,
    };

    // The scanner, built at its first use and kept until the library is unloaded.
    static KOpenDocumentScanner& Instance();

    // Back to the initial state; -1.
    int32_t Reset();

protected:
    bool IsHeader(const tagRawSector& sector) override;
    // The new file takes its header's code once the file it ends has been reported with its own.
    int64_t SizeFromHeader(const tagRawSector& sector) override;
    bool FindEnd(const tagRawSector& sector, int32_t& nEnd) override;

private:
    KOpenDocumentScanner();

    int32_t m_nHeaderCode = kNone;   // the code of the header just accepted
};
