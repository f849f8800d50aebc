// What the four ISO-media types (QuickTime, 3GP, MP4 audio and video) share: box headers read through the stream
// reader, sizes kept within what the volume can read, and the report of a walked file.
//
// A box header is 8 bytes: a big-endian u32 size, then a four-character type. Sizes are unsigned; the walk's
// position is a 64-bit byte offset from the file's first sector.
#pragma once

#include <cstdint>

#include "plugin/core/krawschemes.h"

class KIsoMediaFileType : public KWalkFileType {
protected:
    static constexpr int32_t kMinBytesPerSector = 512;
    static constexpr int64_t kThreshold = 512;

    KIsoMediaFileType(const char* pszName, const char* pszExtension);

    // Reads the box header at offset; false when the volume could not deliver it.
    static bool ReadBoxHeader(KRawStreamReader& reader, uint64_t u64Offset, uint32_t& u32Size, uint32_t& u32Type);
    // Whether the file's byte u64End - 1 lies inside the volume (the buffer holds it, or the volume can read its
    // sector).
    static bool EndsInVolume(const tagRawSector& sector, uint64_t u64End);
    // The size cut where the volume ends: when the file's last sector lies past the scan buffer and the volume
    // cannot read it, the file ends after the last sector that the volume can read (found by halving the range).
    static int64_t ClampToVolume(const tagRawSector& sector, uint64_t u64Size);
    // A walked file of at least 512 bytes is reported; one that held three boxes after its file-type box, or
    // whose boxes were walked to their end, keeps its whole size even above the type's maximum.
    void ReportWalk(IRawFileArray* pHits, int64_t s64Size) override;

    bool m_bThreeBoxes = false;   // set by the walk of the candidate being reported
    bool m_bWalkedToEnd = false;  // likewise: every top-level box was walked and the file's end found
};

// The four characters of a box type as the big-endian u32 that a box header holds.
constexpr uint32_t IsoBoxType(const char (&type)[5])
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<uint8_t>(type[i]);
    return value;
}

// A file-type box that opens a file of the type, byte for byte.
struct tagIsoFileTypeBox {
    const char* pBytes;
    int32_t nLength;
};

// 3GP, MP4 audio and MP4 video: the sector begins with a file-type box, either one of the type's fixed boxes or
// any box whose major brand is one of the type's brands. The top-level boxes that follow are walked to the file's
// end; a file of a fixed box whose walk finds no movie box keeps the shorter walk of up to three boxes of the
// type's box types.
class KIsoBrandFileType : public KIsoMediaFileType {
protected:
    // The tables are the caller's and outlive the object (static constants).
    template <int32_t NBoxes, int32_t NTypes, int32_t NBrands>
    KIsoBrandFileType(const char* pszName, const char* pszExtension, const tagIsoFileTypeBox (&boxes)[NBoxes],
                      const uint32_t (&types)[NTypes], const uint32_t (&brands)[NBrands])
        : KIsoMediaFileType(pszName, pszExtension), m_pBoxes(boxes), m_nBoxes(NBoxes), m_pTypes(types),
          m_nTypes(NTypes), m_pBrands(brands), m_nBrands(NBrands)
    {
        SetQuickPrefix(4, "ftyp");
    }

    bool IsHeader(const tagRawSector& sector) override;
    bool Walk(KRawStreamReader& reader, const tagRawSector& sector, int64_t& s64Size) override;
    // The walk from the end of the file-type box: up to three boxes of the type's box types, each size added as
    // it stands. False when the first box after the file-type box is not one of them.
    bool WalkAtoms(KRawStreamReader& reader, const tagRawSector& sector, int64_t& s64Size);
    // Every top-level box from the end of the file-type box, until 8 bytes that are no box header: sizes of 32
    // bits, of 64 bits (size field 1) and a last media-data box that runs to the volume's end (size field 0, only
    // after the movie box). Once both the movie and a media-data box were walked, the file ends before any box of
    // a type that a file does not have at top level, or one that does not end inside the volume. False when no
    // movie box was seen.
    bool WalkToEnd(KRawStreamReader& reader, const tagRawSector& sector, int64_t& s64Size);

private:
    bool IsBoxType(uint32_t u32Type) const;
    bool IsBrand(uint32_t u32Brand) const;

    const tagIsoFileTypeBox* m_pBoxes;
    int32_t m_nBoxes;
    const uint32_t* m_pTypes;
    int32_t m_nTypes;
    const uint32_t* m_pBrands;
    int32_t m_nBrands;
    int32_t m_nFileTypeLength = 0;   // length of the file-type box that the header test matched
    bool m_bFixedBox = false;        // the header test matched one of the fixed boxes
};
