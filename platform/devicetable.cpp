/*
 * Builds the list of disks and floppies on first use and keeps it in function-local statics,
 * beside two side lists: paths left out as unreadable, and messages about the environment's list.
 * DeviceTable() does the work: it runs the text of VARDAMO_DISKS through ParseDeviceSpec, or, when
 * that is not set, scans the system and filters the result by readability. The getters of the side
 * lists call it first because it is what fills them. Injecting and resetting rewrite all three
 * statics together, so the lists keep describing the same table. Pointers and references handed
 * out point into these statics and do not outlast an injection or a reset.
 */
#include "platform/devicetable.h"
#include "platform/rawdevice.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {

// An empty optional means "not built yet", which differs from a built table without entries: a
// malformed VARDAMO_DISKS gives the latter and is not parsed again on the next call.
std::optional<std::vector<DeviceEntry>>& Current()
{
    static std::optional<std::vector<DeviceEntry>> table;
    return table;
}

std::vector<std::string>& Unreadable()
{
    static std::vector<std::string> paths;
    return paths;
}

std::vector<std::string>& Problems()
{
    static std::vector<std::string> lines;
    return lines;
}

bool AccessAllowsReading(const std::string& path)
{
    // access(2) judges by the real user id, not the effective one, which matters if the program
    // runs with a changed identity.
    return ::access(path.c_str(), R_OK) == 0;
}

bool ParseSectorSize(const std::string& text, uint32_t& size)
{
    // Six digits are enough for 65536 and too few to overflow strtoul. The digit test also refuses
    // the signs and leading blanks that strtoul would accept.
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // The test value & (value - 1) clears the lowest set bit, so only a power of two gives 0: 4096
    // & 4095 is 0, while 1000 & 999 is 992 and is refused.
    unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    // A logical sector is a power of two from 512 to 64 KiB.
    if (value < 512 || value > 65536 || (value & (value - 1)) != 0)
        return false;
    size = static_cast<uint32_t>(value);
    return true;
}

bool IsWholeDiskName(const std::string& name)
{
    // Matching is by prefix, so "sda" and "nvme0n1" pass, while names such as "dm-0" or "sr0" are
    // passed over.
    static const char* const prefixes[] = {"sd", "vd", "xvd", "hd", "nvme", "mmcblk", "loop"};
    for (const char* prefix : prefixes) {
        if (name.rfind(prefix, 0) == 0)
            return true;
    }
    return false;
}

// A file that is missing or cannot be read gives an empty string, the same as an empty line; the
// loop device test relies on that.
std::string ReadSysfsLine(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

// On failure, out still holds the items parsed before the bad one, so the caller has to discard
// them.
bool ParseDeviceSpec(const std::string& spec, std::vector<DeviceEntry>& out, std::string& error)
{
    out.clear();
    int32_t nextDisk = 0;
    bool floppyUsed[2] = {false, false};
    size_t pos = 0;
    // Empty items are skipped without using up a disk number: "a.img;;b.img;" gives disks 0 and 1.
    // After a trailing ';' pos equals the length, which yields one last empty item and ends the
    // loop.
    while (pos <= spec.size()) {
        size_t end = spec.find(';', pos);
        if (end == std::string::npos)
            end = spec.size();
        std::string item = spec.substr(pos, end - pos);
        pos = end + 1;
        if (item.empty())
            continue;

        DeviceEntry entry;
        size_t at = item.rfind('@');
        if (at != std::string::npos && at + 1 < item.size() &&
            item.find_first_not_of("0123456789", at + 1) == std::string::npos) {
            if (!ParseSectorSize(item.substr(at + 1), entry.sectorSize)) {
                error = "bad sector size in \"" + item + "\" (a power of two from 512 to 65536)";
                return false;
            }
            item.resize(at);
        }
        if (item.size() >= 2 && (item[0] == 'A' || item[0] == 'B' || item[0] == 'a' || item[0] == 'b') &&
            item[1] == ':') {
            entry.type = kDeviceFloppy;
            entry.index = (item[0] == 'A' || item[0] == 'a') ? 0 : 1;
            if (floppyUsed[entry.index]) {
                error = std::string("floppy ") + char('A' + entry.index) + ": given twice";
                return false;
            }
            floppyUsed[entry.index] = true;
            entry.path = item.substr(2);
        } else {
            if (nextDisk >= kMaxHardDisks) {
                error = "more than 64 hard disks";
                return false;
            }
            entry.type = kDeviceHardDisk;
            // Disks are numbered among themselves, whatever floppies stand between them:
            // "x.img;A:f.img;y.img" gives disks 0 and 1 and floppy 0.
            entry.index = nextDisk++;
            entry.path = item;
        }
        // Reached by items such as "A:" or "@512", where nothing is left once the prefix or suffix
        // is removed.
        if (entry.path.empty()) {
            error = "empty path in the device list";
            return false;
        }
        out.push_back(std::move(entry));
        if (end == spec.size())
            break;
    }
    return true;
}

std::vector<DeviceEntry> ScanSystemDevices()
{
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code, a /sys/block that cannot be opened gives an empty range instead of an
    // exception.
    for (const auto& dirent : fs::directory_iterator("/sys/block", ec)) {
        std::string name = dirent.path().filename().string();
        if (!IsWholeDiskName(name))
            continue;
        // A loop device counts only while it has a backing file.
        if (name.rfind("loop", 0) == 0 && ReadSysfsLine(dirent.path() / "loop" / "backing_file").empty())
            continue;
        names.push_back(name);
    }
    // Directory order is unspecified, so sorting is what keeps the numbers repeatable. It is plain
    // text order: "sdaa" comes before "sdb".
    std::sort(names.begin(), names.end());

    std::vector<DeviceEntry> out;
    for (const std::string& name : names) {
        if (static_cast<int32_t>(out.size()) >= kMaxHardDisks)
            break;
        DeviceEntry entry;
        entry.type = kDeviceHardDisk;
        entry.index = static_cast<int32_t>(out.size());
        entry.path = "/dev/" + name;
        out.push_back(entry);
    }
    for (int32_t i = 0; i < 2; ++i) {
        std::string path = "/dev/fd" + std::to_string(i);
        struct stat st {};
        // The index follows the node's name, so /dev/fd1 is floppy 1 even when /dev/fd0 is absent.
        if (::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
            DeviceEntry entry;
            entry.type = kDeviceFloppy;
            entry.index = i;
            entry.path = path;
            out.push_back(entry);
        }
    }
    return out;
}

// Entries keep their index, so a refused disk leaves a gap: without access to disk 0, the next one
// is still disk 1. Refused paths are appended to whatever unreadable already holds.
std::vector<DeviceEntry> ReadableDevices(std::vector<DeviceEntry> entries, std::vector<std::string>& unreadable,
                                         bool (*canRead)(const std::string& path))
{
    if (canRead == nullptr)
        canRead = AccessAllowsReading;
    std::vector<DeviceEntry> readable;
    for (DeviceEntry& entry : entries) {
        if (canRead(entry.path))
            readable.push_back(std::move(entry));
        else
            unreadable.push_back(entry.path);
    }
    return readable;
}

const std::vector<DeviceEntry>& DeviceTable()
{
    auto& table = Current();
    if (!table) {
        Unreadable().clear();
        Problems().clear();
        const char* spec = std::getenv("VARDAMO_DISKS");
        // A variable that is set but empty still counts as set: it gives a table without devices,
        // not a system scan.
        if (spec != nullptr) {
            std::vector<DeviceEntry> entries;
            std::string error;
            if (!ParseDeviceSpec(spec, entries, error)) {
                std::fprintf(stderr, "VARDAMO_DISKS: %s; no devices attached\n", error.c_str());
                Problems().push_back(error);
                entries.clear();
            }
            // Such an entry stays in the table (the others keep their numbers), but opening it fails at once.
            for (const DeviceEntry& entry : entries) {
                std::string reason = NotADiskReason(entry.path);
                if (reason.empty())
                    reason = UnreadableReason(entry.path);
                if (reason.empty())
                    continue;
                std::fprintf(stderr, "VARDAMO_DISKS: %s; it cannot be read as a disk\n", reason.c_str());
                // "a.img:b.img" is one path that does not exist, not two images.
                struct stat st {};
                if (entry.path.find(':') != std::string::npos && ::stat(entry.path.c_str(), &st) != 0)
                    reason += " (items of VARDAMO_DISKS are separated by \";\", not \":\")";
                Problems().push_back(reason);
            }
            table = std::move(entries);
        } else {
            // Disks this account may not read are left out (they would only fail later) and named for the device
            // page, which says how to get access.
            table = ReadableDevices(ScanSystemDevices(), Unreadable());
        }
    }
    return *table;
}

const std::vector<std::string>& DeviceTableProblems()
{
    DeviceTable();
    return Problems();
}

const std::vector<std::string>& UnreadableDevices()
{
    DeviceTable();
    return Unreadable();
}

void InjectDeviceTable(std::vector<DeviceEntry> entries, std::vector<std::string> unreadable)
{
    Current() = std::move(entries);
    Unreadable() = std::move(unreadable);
    Problems().clear();
}

void ResetDeviceTable()
{
    // The next call to DeviceTable() reads the environment afresh.
    Current().reset();
    Unreadable().clear();
    Problems().clear();
}

// Searches by the stored index because a position in the table says nothing about it: floppies and
// gaps shift the entries.
const DeviceEntry* FindDevice(uint32_t type, int32_t index)
{
    for (const DeviceEntry& entry : DeviceTable()) {
        if (entry.type == type && entry.index == index)
            return &entry;
    }
    return nullptr;
}

}  // namespace plat
