#include "plugin/media/k3gpfiletype.h"

namespace {

constexpr char kBrand3gp4[] = "\0\0\0\x14" "ftyp" "3gp4" "\0\0\x02\0" "3gp4";
constexpr char kBrand3gp5[] = "\0\0\0\x20" "ftyp" "3gp5" "\0\0\x03\0" "3gp5" "3gp4" "3g2a" "isom";
constexpr tagIsoFileTypeBox kFileTypeBoxes[] = {
    {kBrand3gp4, sizeof kBrand3gp4 - 1},
    {kBrand3gp5, sizeof kBrand3gp5 - 1},
};
constexpr uint32_t kBoxTypes[] = {IsoBoxType("moov"), IsoBoxType("free"), IsoBoxType("mdat"), IsoBoxType("uuid")};

}  // namespace

K3GPFileType::K3GPFileType()
    : KIsoBrandFileType("3GP Video File", "3gp", kFileTypeBoxes, kBoxTypes)
{
}
