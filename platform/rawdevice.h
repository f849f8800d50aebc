// A read-only handle on one device of the device table: a block device or an image file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/devicetable.h"

namespace plat {

// Storage bus kinds, numbered as the device-name rules expect them.
constexpr uint32_t kBusUnknown = 0;
constexpr uint32_t kBusScsi = 1;
constexpr uint32_t kBusFibre = 6;
constexpr uint32_t kBusUsb = 7;
constexpr uint32_t kBusRaid = 8;

struct DeviceFacts {
    uint64_t byteLength = 0;     // size of the device in bytes
    uint32_t sectorSize = 512;   // logical sector size
    bool hasGeometry = false;    // the system (or a standard floppy size) gave heads and sectors per track
    uint32_t heads = 0;
    uint32_t sectorsPerTrack = 0;
    bool removable = false;
    std::string vendor;          // may be empty
    std::string product;         // may be empty
    uint32_t bus = kBusUnknown;
};

class RawDevice {
public:
    RawDevice() = default;
    ~RawDevice();
    RawDevice(const RawDevice&) = delete;
    RawDevice& operator=(const RawDevice&) = delete;

    // Opens the entry's path read-only and learns its facts. Anything but a regular file or a block device is
    // refused at once with 87 (a FIFO or a terminal is never waited on). An entry with a window shows only that part of the
    // device: its length is the window's (cut at the device's end) and offsets count from the window's start.
    // Returns a Win32 code.
    uint32_t Open(const DeviceEntry& entry);
    // Closes the handle; a Win32 code.
    uint32_t Close();
    bool IsOpen() const { return m_fd >= 0; }

    // Reads len bytes at offset; done receives the bytes that arrived (fewer at the end of the device). Returns a
    // Win32 code for a failed read, 0 otherwise (a short read is not a failure here).
    uint32_t ReadAt(uint64_t offset, void* buffer, size_t len, size_t& done);

    const DeviceFacts& Facts() const { return m_facts; }

private:
    int m_fd = -1;
    bool m_windowed = false;
    uint64_t m_windowStart = 0;   // bytes of the device before what this handle shows
    DeviceFacts m_facts;
};

// Why the path cannot serve as a disk: "PATH is a FIFO, neither a regular file nor a block device" and the like;
// empty for a regular file, a block device, or a path that does not exist (opening it says why).
std::string NotADiskReason(const std::string& path);

// Why this account cannot read the path: "PATH cannot be opened for reading: Permission denied" and the like (a
// missing path too); empty when it opens for reading.
std::string UnreadableReason(const std::string& path);

// Heads and sectors per track of the standard floppy image sizes; false for any other size.
bool StandardFloppyGeometry(uint64_t byteLength, uint32_t& heads, uint32_t& sectorsPerTrack);

}  // namespace plat
