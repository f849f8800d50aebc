// The shared scanner of the Office 2007 documents: zip files whose first entry is "[Content_Types].xml" or
// "_rels/.rels", told apart by the names of their parts.
#pragma once

#include <cstdint>

#include "plugin/core/krawschemes.h"
#include "plugin/core/krawsharedscanner.h"

class KOffice2007FileType final : public KRawSharedScannerType<KEndMarkerFileType> {
public:
    // Subtype codes: what the part names of a file tell.
    enum : int32_t { kUnknown = 0, kWord = 1, kExcel = 2, kPowerPoint = 3 };

    // The scanner, built at its first use and kept until the library is unloaded.
    static KOffice2007FileType& Instance();

    // The code of the first part name found in the bytes, looking at every offset below nBytes in turn and comparing
    // at most nAvailable bytes from pData (a name that runs past them does not match); kUnknown when none is there.
    static int32_t ClassifyParts(const uint8_t* pData, int64_t nBytes, int64_t nAvailable);

protected:
    // Flags 6 and "[Content_Types].xml" first, as always; any other document's first entry while no file is open.
    bool IsHeader(const tagRawSector& sector) override;
    // A new file starts unclassified, once the file it ends has been reported with its own code.
    int64_t SizeFromHeader(const tagRawSector& sector) override;
    // Until the open file is classified, each of its sectors is looked at for part names.
    void OnOpenSector(const tagRawSector& sector) override;
    bool FindEnd(const tagRawSector& sector, int32_t& nEnd) override;

private:
    KOffice2007FileType();
};
