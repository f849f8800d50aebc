// "text file" (.txt): a run of text that starts at a sector's start and ends at the first byte that is no text.
// Text is the bytes TAB, LF, CR and 0x20 to 0x7F, and whole UTF-8 sequences of two to four bytes (one that runs
// from one sector into the next included); a file may also start with the UTF-8 byte-order mark.
#pragma once

#include <cstdint>
#include <cstring>

#include "plugin/core/krawfiletype.h"

class KTXTFileType final : public KRawFileType {
public:
    KTXTFileType();
    int32_t Initiate() override;
    void ScanThisFileType(const tagRawScanBuffer* pBuffer, IRawFileArray* pHits) override;
    // Id 1: text, and any run of it.
    uint32_t QueryInfo(int32_t nId, void* pOut, int32_t nSize) override
    {
        const uint32_t code = QueryTextTypeInfo(nId, pOut, nSize);
        if (nId == kRawInfoContent && pOut != nullptr && nSize == static_cast<int32_t>(sizeof(uint32_t))) {
            const uint32_t content = kRawContentText | kRawContentAnyText;
            std::memcpy(pOut, &content, sizeof content);
        }
        return code;
    }

    // How many of the n bytes from p are text. A UTF-8 sequence that the n bytes cut short is left out of the
    // run; nCut then gives its bytes that are there (the rest of the run is none) and nNeeded those still to come.
    static int32_t TextRun(const uint8_t* p, int32_t n, int32_t& nCut, int32_t& nNeeded);

private:
    // Reports the open file (when it reaches the threshold) and closes it.
    void EndFile(IRawFileArray* pHits);

    // The UTF-8 sequence that the open file's last sector ended in the middle of: its bytes there, not yet
    // counted, and the sector that must finish it.
    uint8_t m_Cut[4] = {};
    int32_t m_nCut = 0;
    uint64_t m_u64CutNextSector = 0;
};
