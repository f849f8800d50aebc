#include "plugin/media/kmp4filetype.h"

namespace {

constexpr char kBrandIsom[] = "\0\0\0\x14" "ftyp" "isom" "\0\0\x02\0" "mp41";
constexpr char kBrandMsnv[] = "\0\0\0\x14" "ftyp" "MSNV" "\0\0\x02\0" "MSNV";
constexpr tagIsoFileTypeBox kFileTypeBoxes[] = {
    {kBrandIsom, sizeof kBrandIsom - 1},
    {kBrandMsnv, sizeof kBrandMsnv - 1},
};
constexpr uint32_t kBoxTypes[] = {IsoBoxType("moov"), IsoBoxType("free"), IsoBoxType("mdat"), IsoBoxType("uuid")};

}  // namespace

KMP4FileType::KMP4FileType()
    : KIsoBrandFileType("MP4 Video File", "mp4", kFileTypeBoxes, kBoxTypes)
{
}
