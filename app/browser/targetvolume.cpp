/*
 * Tells whether a folder and a volume share storage by turning both into byte ranges and comparing
 * them pair by pair until two overlap. The folder side goes from its device number to the device's
 * sysfs entry, which gives a range on the device itself, on the whole disk for a partition, and in
 * the backing file of a loop device. The volume side turns each extent into a range on a block
 * device or image file named by the device table. Ranges are comparable only under the same
 * identity, which is why one folder is listed under several. A failed lookup adds no range and so
 * no overlap.
 */
#include "app/browser/targetvolume.h"

#include "kernel/base/volumeinfo.h"
#include "platform/devicetable.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, which the callers below treat as a missing
// value.
std::string ReadLine(const fs::path& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// On failure the value stays as the caller set it, and some callers rely on that for their default
// of 0.
bool ReadNumber(const fs::path& path, uint64_t& value)
{
    std::string text = ReadLine(path);
    if (text.empty())
        return false;
    try {
        size_t used = 0;
        value = std::stoull(text, &used, 10);
        return used > 0;
    } catch (const std::exception&) {
        return false;
    }
}

// "8:0" as a device number.
bool ReadDevice(const fs::path& path, uint64_t& dev)
{
    std::string text = ReadLine(path);
    unsigned major_ = 0;
    unsigned minor_ = 0;
    if (std::sscanf(text.c_str(), "%u:%u", &major_, &minor_) != 2)
        return false;
    dev = makedev(major_, minor_);
    return true;
}

// The image behind a loop device's sysfs folder, from the given byte offset inside the loop device.
void AddLoopBacking(const fs::path& block, uint64_t start, uint64_t length, std::vector<tagStorageSpan>& spans)
{
    std::string backing = ReadLine(block / "loop" / "backing_file");
    if (backing.empty())
        return;
    // Stays 0 when sysfs gives no offset, which places the loop device at the start of its image.
    uint64_t offset = 0;
    ReadNumber(block / "loop" / "offset", offset);
    struct stat st {};
    if (::stat(backing.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    // Both offsets add up: a loop offset of 1048576 and a partition starting at 1048576 inside the
    // loop device give byte 2097152 of the image.
    spans.push_back({true, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), offset + start,
                     length});
}

bool Overlap(const tagStorageSpan& a, const tagStorageSpan& b)
{
    // The inode matters only for files; a block device is identified by its number alone.
    if (a.bFile != b.bFile || a.u64Device != b.u64Device || (a.bFile && a.u64Inode != b.u64Inode))
        return false;
    // Length 0 means up to the end, so such a range reaches the largest possible offset.
    const uint64_t aEnd = a.u64Length != 0 ? a.u64Start + a.u64Length : UINT64_MAX;
    const uint64_t bEnd = b.u64Length != 0 ? b.u64Start + b.u64Length : UINT64_MAX;
    // Ends are exclusive: 0 to 512 and 512 to 1024 only touch and do not overlap.
    return a.u64Start < bEnd && b.u64Start < aEnd;
}

// The mount whose mount point is the longest prefix of the folder among those of the device.
std::string MountName(const std::string& folder, uint64_t dev, const std::string& mountInfo)
{
    std::ifstream in(mountInfo);
    const std::string wanted = std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
    std::string best;
    size_t bestLength = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string id, parent, devField, root, mountPoint;
        fields >> id >> parent >> devField >> root >> mountPoint;
        if (devField != wanted)
            continue;
        // The number of optional fields before the separator varies, so type and source are found
        // from the separator and not by position.
        const size_t dash = line.find(" - ");
        std::string source;
        if (dash != std::string::npos) {
            std::istringstream tail(line.substr(dash + 3));
            std::string type;
            tail >> type >> source;
        }
        // The character after the prefix must be a slash, so that "/data" holds "/data/x" but not
        // "/database".
        const bool prefix = folder.compare(0, mountPoint.size(), mountPoint) == 0 &&
                            (mountPoint == "/" || folder.size() == mountPoint.size() ||
                             folder[mountPoint.size()] == '/');
        // For equally long mount points the later line wins.
        if (prefix && mountPoint.size() >= bestLength) {
            bestLength = mountPoint.size();
            best = source + " (" + mountPoint + ")";
        }
    }
    return best;
}

}  // namespace

std::vector<tagStorageSpan> StorageSpansOfDevice(uint64_t dev, const std::string& sysRoot)
{
    std::vector<tagStorageSpan> spans;
    std::error_code error;
    const fs::path link = fs::path(sysRoot) / "dev" / "block" / (std::to_string(major(dev)) + ":" +
                                                                  std::to_string(minor(dev)));
    // Resolving the link leads to the device's real folder, and for a partition that folder lies
    // inside its disk's folder, which the parent step below needs. A device number without a block
    // device fails here and yields no ranges.
    const fs::path block = fs::canonical(link, error);
    if (error)
        return spans;
    uint64_t sectors = 0;
    ReadNumber(block / "size", sectors);
    // sysfs counts in units of 512 bytes whatever the device's own sector size. An unreadable size
    // leaves 0, which Overlap takes as reaching to the end.
    const uint64_t length = sectors * 512;
    spans.push_back({false, dev, 0, 0, length});
    AddLoopBacking(block, 0, length, spans);
    if (fs::exists(block / "partition", error)) {
        uint64_t start = 0;
        uint64_t disk = 0;
        const fs::path parent = block.parent_path();
        if (ReadNumber(block / "start", start) && ReadDevice(parent / "dev", disk)) {
            // The same bytes seen from the whole disk: a partition starting at sector 2048 begins
            // at byte 1048576 there. This lets the folder match a volume that is described as a
            // piece of the disk.
            spans.push_back({false, disk, 0, start * 512, length});
            AddLoopBacking(parent, start * 512, length, spans);
        }
    }
    return spans;
}

tagFolderStorage DescribeFolderStorage(const std::string& folder, const std::string& sysRoot,
                                       const std::string& mountInfo)
{
    tagFolderStorage storage;
    storage.strName = folder;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return storage;
    std::error_code error;
    // Symbolic links must be resolved before comparing with mount points; if that fails, the
    // folder is used as given.
    const std::string absolute = fs::canonical(folder, error).string();
    std::string name = MountName(error ? folder : absolute, static_cast<uint64_t>(st.st_dev), mountInfo);
    if (!name.empty())
        storage.strName = name;
    storage.Spans = StorageSpansOfDevice(static_cast<uint64_t>(st.st_dev), sysRoot);
    return storage;
}

std::vector<tagStorageSpan> VolumeSpans(const tagVolumeInfo& info, uint32_t bytesPerSector)
{
    std::vector<tagStorageSpan> spans;
    const uint64_t bps = bytesPerSector != 0 ? bytesPerSector : 512;
    for (const tagVolumeExtent& extent : info.Extents) {
        const plat::DeviceEntry* device =
            plat::FindDevice(extent.u32DeviceType, static_cast<int32_t>(extent.u32DeviceIndex));
        struct stat st {};
        if (device == nullptr || ::stat(device->path.c_str(), &st) != 0)
            continue;
        // The window start is already in bytes and only the extent is scaled: window 1048576 and
        // extent sector 100 at 512 bytes give 1099776.
        const uint64_t start = device->windowStart + extent.u64DeviceStart * bps;
        const uint64_t length = extent.u64Length * bps;
        // A device node is identified by the device it stands for (st_rdev), an image by its file
        // system and inode, as on the folder side.
        if (S_ISBLK(st.st_mode))
            spans.push_back({false, static_cast<uint64_t>(st.st_rdev), 0, start, length});
        else if (S_ISREG(st.st_mode))
            spans.push_back({true, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), start,
                             length});
    }
    return spans;
}

bool SpansOverlap(const std::vector<tagStorageSpan>& a, const std::vector<tagStorageSpan>& b)
{
    for (const tagStorageSpan& x : a) {
        for (const tagStorageSpan& y : b) {
            if (Overlap(x, y))
                return true;
        }
    }
    return false;
}

bool IsFolderOnVolume(const std::string& folder, const tagVolumeInfo& info, uint32_t bytesPerSector)
{
    return SpansOverlap(DescribeFolderStorage(folder).Spans, VolumeSpans(info, bytesPerSector));
}
