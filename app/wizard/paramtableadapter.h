// What the recovery wizard asks of the application state: the volume's display name and kind name, and the release
// of the readers. Each forwards to the table's operation of the same name.
#pragma once

#include <cstdint>
#include <string>

class CGlobalParamTable;
class IVolumeIO;

namespace paramtable {

// The volume's name for lists: the device name of a whole device, else "label(FS)" or "label(C:,FS)" from its
// entry in the volume list. Nothing is written for a null volume or one the list does not hold.
void GetVolumeDisplayName(CGlobalParamTable& params, IVolumeIO* volume, std::string& out);
// "Physical Device", "Basic Volume", ...; empty for a value that is no volume kind.
std::string GetVolumeKindName(uint32_t kind);
// Clears the active reader and the trees, and releases every reader.
void ReleaseFileSystems(CGlobalParamTable& params);

}  // namespace paramtable
