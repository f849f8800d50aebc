// "Adobe PDF file" (.pdf): the plug-in's file type that takes a linearized file's length from its first sector and
// otherwise searches the end marker "%%EOF"; either end is followed on through the incremental updates appended
// after it.
#pragma once

#include "plugin/core/kendmarkersearch.h"
#include "plugin/core/krawschemes.h"

class KRawStreamReader;

class KPDFFileType final : public KEndMarkerFileType {
public:
    KPDFFileType();

    // The number after the first "/L " among the first nBytes bytes, which are searched up to the first zero byte:
    // leading white space and a sign are allowed, the digits run to the first non-digit, and a number too large
    // for 64 bits stands at the largest value of its sign. 0 when there is none.
    static int64_t LinearizedLength(const uint8_t* pData, int32_t nBytes);

protected:
    bool IsHeader(const tagRawSector& sector) override;
    bool FindEnd(const tagRawSector& sector, int32_t& nEnd) override;
    int64_t SizeFromHeader(const tagRawSector& sector) override;

private:
    // Whether the s64End bytes of the file end with "%%EOF" and at most two line-end bytes.
    static bool EndsWithMarker(KRawStreamReader& reader, int64_t s64End);

    KEndMarkerSearch m_End;
};
