#include "plugin/media/km4afiletype.h"

namespace {

constexpr char kBrandM4a[] = "\0\0\0\x20" "ftyp" "M4A " "\0\0\0\0" "M4A " "mp42" "isom" "\0\0\0\0";
constexpr tagIsoFileTypeBox kFileTypeBoxes[] = {
    {kBrandM4a, sizeof kBrandM4a - 1},
};
constexpr uint32_t kBoxTypes[] = {IsoBoxType("moov"), IsoBoxType("free"), IsoBoxType("mdat")};
// Major brands of the MP4 audio files that today's writers make, whatever brands follow.
constexpr uint32_t kBrands[] = {
    IsoBoxType("M4A "), IsoBoxType("M4B "), IsoBoxType("M4P "),
};

}  // namespace

KM4AFileType::KM4AFileType()
    : KIsoBrandFileType("MP4 Audio File", "m4a", kFileTypeBoxes, kBoxTypes, kBrands)
{
}
