// The shared scanner of the compound-file office documents: it finds each compound file at a sector start,
// estimates its size and keeps one hit per file with the code of the kind of document it holds.
#pragma once

#include "plugin/krawschemes.h"
#include "plugin/krawsharedscanner.h"

class KOleCompoundFileType final : public KRawSharedScannerType<KWalkFileType> {
public:
    // The scanner, built at its first use and kept until the library is unloaded.
    static KOleCompoundFileType& Instance();

protected:
    bool IsHeader(const tagRawSector& sector) override;
    bool Walk(KRawStreamReader& reader, const tagRawSector& sector, int64_t& s64Size) override;

private:
    KOleCompoundFileType();
};
