// The shared scanner of the compound-file office documents: it finds each compound file at a sector start,
// estimates its size and keeps one hit per file with the code of the kind of document it holds.
#pragma once

#include <cstdint>

#include "plugin/core/krawschemes.h"
#include "plugin/core/krawsharedscanner.h"

class KCompoundFileReader;

class KOleCompoundFileType final : public KRawSharedScannerType<KWalkFileType> {
public:
    // Subtype codes: the kind of document that the stream names tell; kOther is a compound file of none of them,
    // which no subtype takes.
    enum : int32_t { kOther = 1, kWord = 2, kExcel = 3, kPowerPoint = 4, kVisio = 5, kProject = 6, kPublisher = 7 };

    // The scanner, built at its first use and kept until the library is unloaded.
    static KOleCompoundFileType& Instance();

    // The code of a read candidate, from the names of its plausible entries.
    static int32_t Classify(const KCompoundFileReader& reader);

protected:
    bool IsHeader(const tagRawSector& sector) override;
    // Reads the candidate's tables and directory; the size is the reader's estimate, when it is below 2 GiB.
    bool Walk(KRawStreamReader& reader, const tagRawSector& sector, int64_t& s64Size) override;

private:
    KOleCompoundFileType();
};
