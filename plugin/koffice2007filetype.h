// The shared scanner of the Office 2007 documents: zip files whose first entry is "[Content_Types].xml", told
// apart by the names of their parts.
#pragma once

#include "plugin/krawschemes.h"
#include "plugin/krawsharedscanner.h"

class KOffice2007FileType final : public KRawSharedScannerType<KEndMarkerFileType> {
public:
    // The scanner, built at its first use and kept until the library is unloaded.
    static KOffice2007FileType& Instance();

protected:
    // A file is classified from the buffer in which it ends: every new buffer starts unclassified.
    void OnNewBuffer() override { m_nCode = 0; }
    bool IsHeader(const tagRawSector& sector) override;
    bool FindEnd(const tagRawSector& sector, int32_t& nEnd) override;

private:
    KOffice2007FileType();
};
