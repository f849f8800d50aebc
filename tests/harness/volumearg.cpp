/*
 * Turns a command's VOLUME argument into an open volume, its record and its sector size. Parse
 * chooses between an entry of the scanned volume list and an image file, and both ways fill
 * m_pVolume and m_Info before Parse asks the volume for its geometry. A listed volume is borrowed;
 * an image is attached as hard disk 0, measured through a temporary device and then opened as a
 * volume that m_Owned keeps.
 */
#include "volumearg.h"

#include "harness.h"
#include "kernel/volume/kbasicvolumeio.h"
#include "kernel/device/kdevicemanager.h"
#include "kernel/volume/kvolumemanager.h"
#include "kernel/base/namehelpers.h"
#include "platform/devicetable.h"
#include "platform/rawdevice.h"

namespace harness {

// Frees an image's volume through m_Owned; for a listed volume m_Owned is empty and nothing is
// released.
VolumeArg::~VolumeArg() = default;

bool VolumeArg::Parse(const std::vector<std::string>& args, size_t& pos, std::string& error)
{
    if (pos >= args.size()) {
        error = "missing VOLUME (" + std::string(kVolumeArgUsage) + ")";
        return false;
    }
    bool ok = false;
    if (args[pos] == "--image") {
        if (pos + 1 >= args.size()) {
            error = "--image needs a PATH";
            return false;
        }
        ok = OpenImage(args[pos + 1], error);
        // pos moves on even when the open failed; only a missing argument or path leaves it where
        // it was.
        pos += 2;
    } else {
        ok = OpenListed(args[pos], error);
        pos += 1;
    }
    if (!ok)
        return false;
    tagDeviceGeometry geometry;
    // A sector size of 0 is refused here, so callers can size buffers by BytesPerSector after a
    // successful Parse.
    if (m_pVolume->GetGeometry(geometry) != 0 || geometry.u32BytesPerSector == 0) {
        error = "the volume's geometry cannot be read";
        return false;
    }
    m_u32BytesPerSector = geometry.u32BytesPerSector;
    return true;
}

bool VolumeArg::OpenListed(const std::string& text, std::string& error)
{
    uint64_t index = 0;
    if (!ParseU64(text, index)) {
        error = "VOLUME must be a list index or --image PATH, not \"" + text + "\"";
        return false;
    }
    KVolumeManager manager;
    manager.ScanVolumes();
    // The range test comes before the casts: an index below the count fits in int32_t.
    if (index >= static_cast<uint64_t>(manager.GetVolumeCount())) {
        error = "no volume " + text + " (the list holds " + std::to_string(manager.GetVolumeCount()) + ")";
        return false;
    }
    m_pVolume = manager.GetVolumeIO(static_cast<int32_t>(index));
    m_Info = *manager.GetVolumeInfo(static_cast<int32_t>(index));
    return true;
}

bool VolumeArg::OpenImage(const std::string& path, std::string& error)
{
    // An empty reason means the path may be used.
    if (const std::string reason = plat::NotADiskReason(path); !reason.empty()) {
        error = "cannot open the image: " + reason;
        return false;
    }
    // The table must hold the image before any device is opened, since both the device below and
    // the volume reach it as hard disk 0.
    plat::InjectDeviceTable({{plat::kDeviceHardDisk, 0, path, 0}});
    // The image's size, from a device opened on it.
    KDeviceManager devices;
    IDeviceIO* pDevice = devices.CreateDevice();
    tagDeviceGeometry geometry;
    uint32_t code = pDevice == nullptr ? 1627 : pDevice->Open(kDeviceTypeHardDisk, 0);
    if (code == 0)
        code = pDevice->GetGeometry(geometry);
    // The device served only to measure the image; it is destroyed on success and failure alike,
    // before the volume is opened.
    if (pDevice != nullptr)
        devices.DestroyDevice(pDevice);
    if (code != 0) {
        error = "cannot open the image " + path + ": code " + std::to_string(code);
        return false;
    }
    m_Info.u32Kind = kVolumeBasic;
    // One extent maps volume sector 0 to device sector 0 and runs for the whole length of the
    // image.
    m_Info.Extents = {{0, kDeviceTypeHardDisk, 0, 0, 0, geometry.u64TotalSectors}};
    m_Info.u64VolumeSectors = geometry.u64TotalSectors;
    m_Owned = std::make_unique<KBasicVolumeIO>();
    if (!m_Owned->Open(m_Info, 0)) {
        error = "cannot open the image " + path + " as a volume";
        return false;
    }
    m_pVolume = m_Owned.get();
    // At least 512 bytes, so the type texts have room even if the geometry gave a smaller size. A
    // failed read only leaves the file-system type unset; the image still counts as opened.
    std::vector<uint8_t> sector(std::max<uint32_t>(geometry.u32BytesPerSector, 512));
    if (m_pVolume->ReadSectors(0, sector.data(), 1) == 0)
        m_Info.nFsType = GetBootSectorFsType(sector.data(), sector.size());
    return true;
}

}  // namespace harness
