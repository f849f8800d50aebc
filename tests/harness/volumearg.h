// The VOLUME argument that harness commands share: either an index of the global volume list (after a volume
// scan of the attached devices) or "--image PATH", a bare volume image (one file system from its first sector),
// attached as hard disk 0 of the device table and opened as a basic volume covering the whole file.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "contract/rawcontract.h"
#include "kernel/base/volumeinfo.h"

namespace harness {

// For usage texts.
constexpr const char* kVolumeArgUsage = "INDEX|--image PATH";

class VolumeArg {
public:
    VolumeArg() = default;
    ~VolumeArg();
    VolumeArg(const VolumeArg&) = delete;
    VolumeArg& operator=(const VolumeArg&) = delete;

    // Takes the argument at args[pos] (and the path after "--image"); pos moves past what was taken. False, with
    // a message in error, when it names no volume that can be read.
    bool Parse(const std::vector<std::string>& args, size_t& pos, std::string& error);

    IVolumeIO* Volume() const { return m_pVolume; }
    // The volume's record: its kind, file system, size and extents.
    const tagVolumeInfo& Info() const { return m_Info; }
    // The volume's bytes per sector (512 for dynamic volumes).
    uint32_t BytesPerSector() const { return m_u32BytesPerSector; }

private:
    bool OpenImage(const std::string& path, std::string& error);
    bool OpenListed(const std::string& index, std::string& error);

    IVolumeIO* m_pVolume = nullptr;          // borrowed from the global list, or m_Owned
    std::unique_ptr<IVolumeIO> m_Owned;
    tagVolumeInfo m_Info;
    uint32_t m_u32BytesPerSector = 512;
};

}  // namespace harness
