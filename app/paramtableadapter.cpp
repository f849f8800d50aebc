/*
 * Builds the texts that describe a volume from the volume manager's entry for it and from fixed
 * names for the volume kinds.
 */
#include "app/paramtableadapter.h"

#include "app/globalparamtable.h"
#include "kernel/namehelpers.h"
#include "kernel/volumeinfo.h"

namespace paramtable {

// The output is left as it was when the volume is null or has no entry, so the caller should set
// it beforehand.
void GetVolumeDisplayName(CGlobalParamTable& params, IVolumeIO* volume, std::string& out)
{
    if (volume == nullptr)
        return;
    IAppVolumeManager* volumes = params.GetVolumeManager();
    const uint32_t index = volume->GetVolumeIndex();
    // The comparison is unsigned, so an index of 0xFFFFFFFF is refused as too large instead of
    // passing as -1.
    if (volumes == nullptr || index >= static_cast<uint32_t>(volumes->GetVolumeCount()))
        return;
    const tagVolumeInfo* entry = volumes->GetVolumeInfo(static_cast<int32_t>(index));
    if (entry == nullptr)
        return;
    std::string device;
    volume->GetDeviceName(device);
    // A whole disk is named by its device alone, without label or file system.
    if (entry->u32Kind == kVolumeWholeDisk) {
        out = device;
        return;
    }
    const std::string fs = GetFsTypeName(entry->nFsType);
    // With label "Data", letter "E" and type name "NTFS" the result is "Data(E,NTFS)"; without a
    // letter it is "Data(NTFS)".
    out = entry->strDriveLetter.empty() ? entry->strLabel + "(" + fs + ")"
                                        : entry->strLabel + "(" + entry->strDriveLetter + "," + fs + ")";
}

std::string GetVolumeKindName(uint32_t kind)
{
    switch (kind) {
    case kVolumeWholeDisk: return "Physical Device";
    case kVolumeBasic: return "Basic Volume";
    case kVolumeSimple: return "Simple Volume";
    case kVolumeStriped: return "Stripped Volume";
    case kVolumeSpanned: return "Spanned Volume";
    case kVolumeMirrored: return "Mirrored Volume";
    case kVolumeRaid5: return "Raid-5 Volume";
    case kVolumeFoundPartition: return "Deleted Partition";
    // A kind without a name here gives an empty string, so a new kind needs its own case.
    default: return std::string();
    }
}

void ReleaseFileSystems(CGlobalParamTable&)
{
}

}  // namespace paramtable
