// The devices this machine offers to the program: the whole-disk block devices and floppy drives by default, or a
// list of image files from VARDAMO_DISKS, or a table a test injects. Every device is only ever opened read-only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

constexpr uint32_t kDeviceFloppy = 0;
constexpr uint32_t kDeviceHardDisk = 3;
constexpr int32_t kMaxHardDisks = 64;

struct DeviceEntry {
    uint32_t type = kDeviceHardDisk;  // kDeviceFloppy or kDeviceHardDisk
    int32_t index = 0;                // 0 = A:, 1 = B: for floppies; 0..63 for hard disks
    std::string path;
    uint32_t sectorSize = 0;          // logical sector size; 0 = ask the device (512 for an image file)
    // A part of the device seen as a device of its own (the volume behind a drive letter), in bytes from the
    // device's start; a length of 0 means the whole device.
    uint64_t windowStart = 0;
    uint64_t windowLength = 0;
};

// Parses the VARDAMO_DISKS form: items separated by ';', each "PATH", "A:PATH" or "B:PATH", with an optional
// "@SIZE" suffix for the logical sector size. Returns false and an explanation for a malformed item.
bool ParseDeviceSpec(const std::string& spec, std::vector<DeviceEntry>& out, std::string& error);

// The machine's whole disks (/sys/block) and floppy drives, sorted by name. Hard disks are numbered in that order
// whether or not they can be read.
std::vector<DeviceEntry> ScanSystemDevices();

// Splits the system's devices into those this process may open for reading and the paths of the others (a user who
// is neither root nor in the disks' group). canRead decides for one path; the default asks access(2).
std::vector<DeviceEntry> ReadableDevices(std::vector<DeviceEntry> entries, std::vector<std::string>& unreadable,
                                         bool (*canRead)(const std::string& path) = nullptr);

// The system devices that DeviceTable() left out because this process cannot read them; empty when the table comes
// from VARDAMO_DISKS or a test.
const std::vector<std::string>& UnreadableDevices();

// What is wrong with VARDAMO_DISKS, one line each: a list that cannot be parsed, or an item that cannot serve as a
// disk ("PATH cannot be opened for reading: No such file or directory", with a word on the separator when a path
// holds ':'); empty when it is not set, or for the system's devices and a test's table.
const std::vector<std::string>& DeviceTableProblems();

// The table in use: the injected one, else VARDAMO_DISKS when set, else the system's devices. Read once.
const std::vector<DeviceEntry>& DeviceTable();

// Replaces the table for the rest of the process (tests), with the devices it is to report as unreadable;
// ResetDeviceTable goes back to the environment.
void InjectDeviceTable(std::vector<DeviceEntry> entries, std::vector<std::string> unreadable = {});
void ResetDeviceTable();

// The entry for a device type and index, or null.
const DeviceEntry* FindDevice(uint32_t type, int32_t index);

}  // namespace plat
