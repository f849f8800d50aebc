/*
 * Hands the base class the tables that decide what counts as a 3GP file. The base tries the exact
 * boxes first, then the brand list; only an exact match allows its fallback walk over kBoxTypes.
 */
#include "plugin/media/k3gpfiletype.h"

namespace {

// Size field 0x14 is 20: five 4-byte groups. The split literals keep "\x14" from swallowing the
// 'f'.
constexpr char kBrand3gp4[] = "\0\0\0\x14" "ftyp" "3gp4" "\0\0\x02\0" "3gp4";
constexpr char kBrand3gp5[] = "\0\0\0\x20" "ftyp" "3gp5" "\0\0\x03\0" "3gp5" "3gp4" "3g2a" "isom";
constexpr tagIsoFileTypeBox kFileTypeBoxes[] = {
    {kBrand3gp4, sizeof kBrand3gp4 - 1},
    {kBrand3gp5, sizeof kBrand3gp5 - 1},
};
constexpr uint32_t kBoxTypes[] = {IsoBoxType("moov"), IsoBoxType("free"), IsoBoxType("mdat"), IsoBoxType("uuid")};
// Major brands of the 3GP files that today's writers make, whatever brands follow.
constexpr uint32_t kBrands[] = {
    IsoBoxType("3gp4"), IsoBoxType("3gp5"), IsoBoxType("3gp6"), IsoBoxType("3gp7"), IsoBoxType("3gg6"),
    IsoBoxType("3g2a"), IsoBoxType("3g2b"), IsoBoxType("3g2c"),
};

}  // namespace

K3GPFileType::K3GPFileType()
    : KIsoBrandFileType("3GP Video File", "3gp", kFileTypeBoxes, kBoxTypes, kBrands)
{
}
