/*
 * Passes the wizard's calls on to CGlobalParamTable, so that callers need only its forward
 * declaration and not its full header.
 */
#include "app/wizard/paramtableadapter.h"

#include "app/recovery/globalparamtable.h"

namespace paramtable {

void GetVolumeDisplayName(CGlobalParamTable& params, IVolumeIO* volume, std::string& out)
{
    params.GetVolumeDisplayName(volume, out);
}

std::string GetVolumeKindName(uint32_t kind)
{
    return CGlobalParamTable::GetVolumeKindName(kind);
}

void ReleaseFileSystems(CGlobalParamTable& params)
{
    params.ReleaseFileSystems();
}

}  // namespace paramtable
