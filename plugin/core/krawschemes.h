// The three ways a file type scans its buffers. A type derives from one of them and fills in its header test (and
// its end search or its walk); the sector loop, the open file and the report are the scheme's.
//
// Every header test sees a sector of at least the type's minimum bytes per sector, in a buffer with data. A
// reported size is cut to m_s64MaxSize; a size below the type's threshold is not reported.
#pragma once

#include <cstdint>

#include "plugin/core/krawfiletype.h"
#include "plugin/core/rawbytes.h"

class KRawStreamReader;

// What the three schemes share: the smallest sector that can hold the type's header, and the smallest size that is
// reported.
class KRawSchemeFileType : public KRawFileType {
protected:
    KRawSchemeFileType(const tagRawTypeFacts& facts, int32_t nMinBytesPerSector, int64_t s64Threshold)
        : KRawFileType(facts), m_nMinBytesPerSector(nMinBytesPerSector), m_s64Threshold(s64Threshold)
    {
    }
    // The sector is big enough for the header test to look at.
    bool CanHoldHeader(const tagRawSector& sector) const { return sector.nBytes >= m_nMinBytesPerSector; }

    const int32_t m_nMinBytesPerSector;
    const int64_t m_s64Threshold;
};

// Length field: the header states the file's length, a signed 32-bit value (2 GiB or more is negative and never
// reaches the threshold). No file stays open.
class KLengthFieldFileType : public KRawSchemeFileType {
public:
    void ScanThisFileType(const tagRawScanBuffer* pBuffer, IRawFileArray* pHits) override;

protected:
    using KRawSchemeFileType::KRawSchemeFileType;

    // The header test at the start of a sector; on success gives the length that the header states.
    virtual bool IsHeader(const tagRawSector& sector, uint32_t& u32Length) = 0;
    // The file's size from that length: by default the length as a signed 32-bit value.
    virtual int64_t SizeFromLength(uint32_t u32Length) const { return rawbytes::SignedLength(u32Length); }
};

// End marker: a header opens a file, which grows sector by sector until its end marker is found, across buffers.
// A new header ends the open file where it begins; a file still open when the pass ends is dropped.
class KEndMarkerFileType : public KRawSchemeFileType {
public:
    void ScanThisFileType(const tagRawScanBuffer* pBuffer, IRawFileArray* pHits) override;

protected:
    using KRawSchemeFileType::KRawSchemeFileType;

    virtual bool IsHeader(const tagRawSector& sector) = 0;
    // Searches one sector of the open file for its end; on success gives the offset just past the marker and its
    // fixed trailer (the bytes from this sector's start that belong to the file; past the sector's size when the
    // trailer runs into the next sector).
    virtual bool FindEnd(const tagRawSector& sector, int32_t& nEnd) = 0;
    // Called once after IsHeader accepted a sector and the new file was opened: a nonzero answer is the whole
    // file's size, told by the header itself. The file is then reported (when it reaches the threshold) and
    // closed at once, and the sector is not searched for an end.
    virtual int64_t SizeFromHeader(const tagRawSector& /*sector*/) { return 0; }
    // Called for every sector of an open file before its end search (the header's sector included).
    virtual void OnOpenSector(const tagRawSector& /*sector*/) {}
    // After a sector of the open file without its end: how many of the sectors after it in the buffer the type
    // knows to hold no end either, and that need no OnOpenSector (those that may begin a file are still looked at).
    // The buffer's last sector must always be searched. By default none.
    virtual int32_t SectorsWithoutEnd(const tagRawSector& /*sector*/) { return 0; }

    // A file whose end was never found and that the next header closes has a size that is a guess: it is cut at
    // this bound, below the maximum that a file whose end was found may reach (by default none).
    void SetGuessBound(int64_t s64Bound) { m_s64GuessBound = s64Bound; }

private:
    int64_t m_s64GuessBound = INT64_MAX;
};

// Walk: the type reads the candidate through a KRawStreamReader from its first sector and works out its size. No
// file stays open.
class KWalkFileType : public KRawSchemeFileType {
public:
    void ScanThisFileType(const tagRawScanBuffer* pBuffer, IRawFileArray* pHits) override;

protected:
    using KRawSchemeFileType::KRawSchemeFileType;

    virtual bool IsHeader(const tagRawSector& sector) = 0;
    // Reads the candidate (the reader stands at its first byte) and gives its size; false when it is no file.
    virtual bool Walk(KRawStreamReader& reader, const tagRawSector& sector, int64_t& s64Size) = 0;
    // Reports a walked file; by default when it reaches the threshold.
    virtual void ReportWalk(IRawFileArray* pHits, int64_t s64Size);

    // Set before every walk; a walk that gave up before the file's structure ended it, or whose size was cut or
    // guessed, clears it.
    bool m_bWalkEndFound = true;
};

// Start only: the type tells where a file begins, never where it ends; its hits carry size 0, and QueryInfo tells
// the program the size limits within which it sizes them itself. Keeps no scan state.
class KStartOnlyFileType : public KRawTypeBase {
public:
    void ScanThisFileType(const tagRawScanBuffer* pBuffer, IRawFileArray* pHits) override;
    // Id 0 with a 16-byte output: the type's tagRawSizeLimits and 0. Anything else: 1627, nothing written.
    uint32_t QueryInfo(int32_t nId, void* pOut, int32_t nSize) override;

protected:
    KStartOnlyFileType(const tagRawTypeFacts& facts, int32_t nMinBytesPerSector, uint64_t u64MinSize,
                       uint64_t u64MaxSize);

    virtual bool IsHeader(const tagRawSector& sector) = 0;

    const int32_t m_nMinBytesPerSector;
    const tagRawSizeLimits m_Limits;
};
