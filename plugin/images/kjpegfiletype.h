// "JPEG Graphics file" (.jpg): the plug-in's file type that walks the file's markers to its first frame or scan
// header and then searches the end of image.
#pragma once

#include <memory>

#include "plugin/core/krawschemes.h"

class KJPEGFileType : public KWalkFileType {
public:
    KJPEGFileType();
    // The header test at the start of a sector: nonzero when the data (nLength bytes) begins a file of this type,
    // "JFIF" at 6 in any case. The third argument is not used.
    virtual int32_t IsMyFormat(const uint8_t* pData, int32_t nLength, int32_t nIgnored);

    // Bytes read at a time by the end search.
    static constexpr uint32_t kChunk = 0x7E00;

protected:
    explicit KJPEGFileType(const tagRawTypeFacts& facts);
    // The start of image and an application segment whose identifier, at 6, is the four letters given (in any case).
    static bool StartsWith(const uint8_t* pData, int32_t nLength, const char* pszIdentifier);

    bool IsHeader(const tagRawSector& sector) override;
    bool Walk(KRawStreamReader& reader, const tagRawSector& sector, int64_t& s64Size) override;

private:
    // Reads marker segments from offset 2 up to the end of the first SOF0 or SOS segment.
    bool WalkMarkers(KRawStreamReader& reader) const;
    // Searches the end-of-image marker from the reader's position; gives the file's size.
    bool FindEndOfImage(KRawStreamReader& reader, int64_t& s64Size);

    // The end search's chunk, with one byte in front for the last byte of the chunk before; made at first use.
    std::unique_ptr<uint8_t[]> m_pChunk;
};
