/*
 * Holds only data: the constructor hands the base class whole file-type boxes, box types and major
 * brands.
 */
#include "plugin/media/kmp4filetype.h"

namespace {

// The literal breaks after \x14 because the "f" of "ftyp" is a hex digit and would join the
// escape.
constexpr char kBrandIsom[] = "\0\0\0\x14" "ftyp" "isom" "\0\0\x02\0" "mp41";
constexpr char kBrandMsnv[] = "\0\0\0\x14" "ftyp" "MSNV" "\0\0\x02\0" "MSNV";
// Less 1 for the literal's closing zero: 21 - 1 = 20, the 0x14 each box states.
constexpr tagIsoFileTypeBox kFileTypeBoxes[] = {
    {kBrandIsom, sizeof kBrandIsom - 1},
    {kBrandMsnv, sizeof kBrandMsnv - 1},
};
constexpr uint32_t kBoxTypes[] = {IsoBoxType("moov"), IsoBoxType("free"), IsoBoxType("mdat"), IsoBoxType("uuid")};
// Major brands of the MP4 video files that today's writers make, whatever brands follow.
constexpr uint32_t kBrands[] = {
    IsoBoxType("isom"), IsoBoxType("iso2"), IsoBoxType("iso3"), IsoBoxType("iso4"), IsoBoxType("iso5"),
    IsoBoxType("iso6"), IsoBoxType("mp41"), IsoBoxType("mp42"), IsoBoxType("avc1"), IsoBoxType("M4V "),
    IsoBoxType("MSNV"), IsoBoxType("dash"),
};

}  // namespace

KMP4FileType::KMP4FileType()
    : KIsoBrandFileType("MP4 Video File", "mp4", kFileTypeBoxes, kBoxTypes, kBrands)
{
}
