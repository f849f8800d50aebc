/*
 * Gives drive letters to the volumes found on the attached devices and answers Win32-style
 * questions about them. The queries go through Mounts(), which stamps the device table and rescans
 * only when the stamp differs from that of the last scan. A scan opens each disk, follows its
 * partition tables and keeps the volumes whose boot sector it recognises. Letters depend on device
 * order and on what is recognised, so a changed image can move later letters. A rescan replaces
 * the list, and pointers into the old one end with it.
 */
#include "platform/mountmanager.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "platform/guidpartitiontable.h"
#include "platform/rawdevice.h"

namespace plat {
namespace {

// Letters for hard disk volumes start at C: because A: and B: belong to the two floppy drives,
// even when those are absent.
constexpr int kLetterCount = 26;
constexpr int kFirstDiskLetter = 2;       // C:
constexpr uint32_t kMaxExtendedRecords = 100;
constexpr uint8_t kTypeDynamic = 0x42;

struct Mount {
    char letter = 0;
    uint32_t driveType = kDriveNoRootDir;
    VolumeInformation info;
    DeviceEntry entry;   // the disk, with a window over the volume
};

// What the letters were worked out from: the table and what stat says of each path.
struct TableStamp {
    DeviceEntry entry;
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtimeNs = 0;

    // A field left out of this comparison would let a change to it go unnoticed and keep stale
    // letters in use.
    bool operator==(const TableStamp& o) const
    {
        return entry.type == o.entry.type && entry.index == o.entry.index && entry.path == o.entry.path &&
               entry.sectorSize == o.entry.sectorSize && entry.windowStart == o.entry.windowStart &&
               entry.windowLength == o.entry.windowLength && exists == o.exists && dev == o.dev && ino == o.ino &&
               size == o.size && mtimeNs == o.mtimeNs;
    }
};

struct MountState {
    // Tells "scanned, nothing found" from "not scanned yet"; both have empty lists.
    bool built = false;
    std::vector<TableStamp> stamp;
    std::vector<Mount> mounts;
};

MountState& State()
{
    static MountState state;
    return state;
}

uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// The file systems this machine mounts, told apart by the text a formatter writes into the boot sector.
struct KnownFileSystem {
    size_t textOffset;
    const char* text;     // 8 bytes
    const char* name;
    bool fat;
    size_t serialOffset;
    size_t labelOffset;   // 0: the label is not in the boot sector
};

// In the FAT rows the 11-byte label ends exactly where the text begins: 43 + 11 is 54 and 71 + 11
// is 82. For NTFS the serial is the low half of the 8-byte number at 72.
const KnownFileSystem kKnownFileSystems[] = {
    {54, "FAT12   ", "FAT", true, 39, 43},
    {54, "FAT16   ", "FAT", true, 39, 43},
    {82, "FAT32   ", "FAT32", true, 67, 71},
    {3, "NTFS    ", "NTFS", false, 72, 0},
};

// The file system of a boot sector (at least 512 bytes), or null.
const KnownFileSystem* Recognise(const std::vector<uint8_t>& sector)
{
    // The furthest byte compared is below 90, so this one test covers every row of the table.
    if (sector.size() < 512)
        return nullptr;
    for (const KnownFileSystem& fs : kKnownFileSystems) {
        if (std::memcmp(sector.data() + fs.textOffset, fs.text, 8) == 0)
            return &fs;
    }
    return nullptr;
}

VolumeInformation DescribeVolume(const KnownFileSystem& fs, const std::vector<uint8_t>& sector)
{
    VolumeInformation info;
    info.fileSystem = fs.name;
    info.serial = Le32(sector.data() + fs.serialOffset);
    if (fs.labelOffset != 0) {
        std::string label(reinterpret_cast<const char*>(sector.data() + fs.labelOffset), 11);
        // Cuts the padding of blanks and zeros. The count of 2 is needed because the set contains
        // a zero, which would otherwise end it. "DATA" padded to 11 ends at position 3 and becomes
        // 4 characters; with nothing but padding, npos + 1 wraps to 0 and gives an empty label.
        label.resize(label.find_last_not_of(" \0", std::string::npos, 2) + 1);
        // Formatters write this text when the volume was given no label, so it is reported as
        // none.
        if (label == "NO NAME")
            label.clear();
        info.label = label;
    }
    return info;
}

// One attached device, read by whole sectors of its own size.
class Disk {
public:
    bool Open(const DeviceEntry& entry)
    {
        if (m_device.Open(entry) != 0)
            return false;
        m_sectorSize = m_device.Facts().sectorSize;
        // A partial sector at the end is not counted: 1300 bytes at 512 are 2 sectors. A device
        // shorter than one sector fails to open.
        m_sectors = m_device.Facts().byteLength / m_sectorSize;
        return m_sectors != 0;
    }
    uint64_t Sectors() const { return m_sectors; }
    uint32_t SectorSize() const { return m_sectorSize; }
    bool Removable() const { return m_device.Facts().removable; }

    bool Read(uint64_t sector, std::vector<uint8_t>& out)
    {
        out.assign(m_sectorSize, 0);
        return Read(sector, 1, out.data());
    }
    // count whole sectors into out (count x the sector size bytes).
    bool Read(uint64_t sector, uint32_t count, uint8_t* out)
    {
        const size_t bytes = static_cast<size_t>(count) * m_sectorSize;
        size_t done = 0;
        // The bounds are tested first and by subtraction, so neither the sum nor the byte offset
        // can overflow. A short read counts as a failure.
        return sector < m_sectors && count <= m_sectors - sector &&
               m_device.ReadAt(sector * m_sectorSize, out, bytes, done) == 0 && done == bytes;
    }

private:
    RawDevice m_device;
    uint32_t m_sectorSize = 512;
    uint64_t m_sectors = 0;
};

// Positions are in sectors from the start of the disk, and fs points into the constant table, so
// it needs no owner.
struct Found {
    uint64_t start;
    uint64_t length;
    const KnownFileSystem* fs;
    VolumeInformation info;
};

// The volume that starts at a sector, when it holds a file system this machine knows.
void TryVolume(Disk& disk, uint64_t start, uint64_t length, std::vector<Found>& out)
{
    if (start >= disk.Sectors() || length == 0)
        return;
    std::vector<uint8_t> sector;
    if (!disk.Read(start, sector))
        return;
    // The partition table's length is cut at the end of the disk, as an image may be shorter than
    // its table claims.
    if (const KnownFileSystem* fs = Recognise(sector))
        out.push_back({start, std::min(length, disk.Sectors() - start), fs, DescribeVolume(*fs, sector)});
}

// These are the classic extended type, its LBA form and the one Linux uses.
bool IsExtended(uint8_t type)
{
    return type == 0x05 || type == 0x0F || type == 0x85;
}

struct TableEntry {
    uint8_t boot;
    uint8_t type;
    uint32_t first;
    uint32_t count;
};

// Entry 1, for example, starts at 446 + 16 = 462. The sector must hold at least 512 bytes.
TableEntry EntryAt(const std::vector<uint8_t>& sector, int i)
{
    const uint8_t* p = sector.data() + 446 + 16 * i;
    return {p[0], p[4], Le32(p + 8), Le32(p + 12)};
}

// The logical volumes of an extended partition, in chain order. Each record's first entry is the logical volume
// (relative to the record), its second the link to the next record (relative to the extended partition).
void WalkExtended(Disk& disk, uint64_t extendedStart, std::vector<Found>& out)
{
    std::vector<uint8_t> record;
    uint64_t current = extendedStart;
    std::vector<uint64_t> seen;
    for (uint32_t n = 0; n < kMaxExtendedRecords; ++n) {
        // A link back to a record already visited would loop, so the walk stops there; volumes
        // found up to that point are kept.
        if (std::find(seen.begin(), seen.end(), current) != seen.end() || !disk.Read(current, record) ||
            record[510] != 0x55 || record[511] != 0xAA)
            return;
        seen.push_back(current);
        TableEntry logical = EntryAt(record, 0);
        TableEntry link = EntryAt(record, 1);
        // An empty first entry does not end the chain; the link is still followed.
        if (logical.type != 0 && !IsExtended(logical.type) && logical.first != 0)
            TryVolume(disk, current + logical.first, logical.count, out);
        if (!IsExtended(link.type) || link.first == 0)
            return;
        // The two bases differ. With the extended partition at 10000, a link of 5000 leads to the
        // record at 15000, and a logical volume at 63 in that record starts at 15063.
        current = extendedStart + link.first;
    }
}

// The volumes of one hard disk that this machine would mount, in partition-table order.
std::vector<Found> DiskVolumes(Disk& disk)
{
    std::vector<Found> out;
    std::vector<uint8_t> sector;
    if (!disk.Read(0, sector))
        return out;
    // Has to come before the partition table is read: a volume without partitions also ends in 55
    // AA, and its boot code would be taken for entries.
    if (const KnownFileSystem* fs = Recognise(sector)) {
        out.push_back({0, disk.Sectors(), fs, DescribeVolume(*fs, sector)});
        return out;
    }
    if (sector.size() < 512 || sector[510] != 0x55 || sector[511] != 0xAA)
        return out;
    TableEntry entries[4];
    // The four entries are checked before anything is mounted, so one bad flag or dynamic type
    // rejects the whole disk instead of leaving half of it mounted.
    for (int i = 0; i < 4; ++i) {
        entries[i] = EntryAt(sector, i);
        if ((entries[i].boot != 0 && entries[i].boot != 0x80) || entries[i].type == kTypeDynamic)
            return out;   // not a partition table, or a disk of a dynamic disk group
    }
    if (IsProtectiveMbr(sector.data(), sector.size())) {
        // A GUID partition table: its entries in table order, nothing of a disk whose table holds a dynamic disk
        // group's database.
        std::vector<GptEntry> table;
        auto read = [&disk](uint64_t first, uint32_t count, uint8_t* buffer) {
            return disk.Read(first, count, buffer);
        };
        // The result can be ignored because a failure leaves the table empty, and then no volume
        // is listed.
        ReadGuidPartitionTable(read, disk.Sectors(), disk.SectorSize(), table);
        auto dynamic = [](const GptEntry& e) { return e.kind == GptKind::LdmMetadata; };
        if (std::any_of(table.begin(), table.end(), dynamic))
            return out;
        // The kind is not consulted: an EFI system partition holding FAT32 gets a letter like any
        // other.
        for (const GptEntry& e : table)
            TryVolume(disk, e.first, e.length, out);
        return out;
    }
    for (const TableEntry& e : entries) {
        if (e.type == 0 || e.first == 0)
            continue;
        // Logical volumes are listed where their extended entry stands. A primary, an extended
        // with two logical volumes and another primary become C:, D:, E: and F: when all are
        // recognised.
        if (IsExtended(e.type))
            WalkExtended(disk, e.first, out);
        else
            TryVolume(disk, e.first, e.count, out);
    }
    return out;
}

std::vector<TableStamp> StampTable()
{
    std::vector<TableStamp> stamps;
    for (const DeviceEntry& entry : DeviceTable()) {
        TableStamp s;
        s.entry = entry;
        struct stat st {};
        // When stat fails the fields keep their zeros and exists stays false, so a file that
        // appears or vanishes alters the stamp.
        if (::stat(entry.path.c_str(), &st) == 0) {
            s.exists = true;
            s.dev = st.st_dev;
            s.ino = st.st_ino;
            s.size = st.st_size;
            s.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        }
        stamps.push_back(std::move(s));
    }
    return stamps;
}

std::vector<Mount> MountAll()
{
    std::vector<Mount> mounts;
    std::vector<DeviceEntry> disks;
    for (const DeviceEntry& entry : DeviceTable()) {
        if (entry.type == kDeviceHardDisk)
            disks.push_back(entry);
    }
    // Letters follow the disk number, while the table itself may list disks in a different order,
    // for example when injected.
    std::sort(disks.begin(), disks.end(), [](const DeviceEntry& a, const DeviceEntry& b) { return a.index < b.index; });

    for (int32_t floppy = 0; floppy < 2; ++floppy) {
        const DeviceEntry* pEntry = FindDevice(kDeviceFloppy, floppy);
        Disk disk;
        std::vector<uint8_t> sector;
        if (pEntry == nullptr || !disk.Open(*pEntry) || !disk.Read(0, sector))
            continue;
        const KnownFileSystem* fs = Recognise(sector);
        // A floppy is mounted only with a FAT file system. Its letter comes from the drive number,
        // so B: stays B: without an A:.
        if (fs == nullptr || !fs->fat)
            continue;
        mounts.push_back({static_cast<char>('A' + floppy), kDriveRemovable, DescribeVolume(*fs, sector), *pEntry});
    }

    int next = kFirstDiskLetter;
    for (const DeviceEntry& entry : disks) {
        Disk disk;
        // An unreadable disk uses up no letter; the next volume found takes it.
        if (next >= kLetterCount || !disk.Open(entry))
            continue;
        for (const Found& found : DiskVolumes(disk)) {
            if (next >= kLetterCount)
                break;
            Mount m;
            m.letter = static_cast<char>('A' + next++);
            m.driveType = disk.Removable() ? kDriveRemovable : kDriveFixed;
            m.info = found.info;
            m.entry = entry;
            // Sectors become bytes, as the window fields expect: a volume at sector 2048 of a
            // 512-byte disk starts at 1048576. Opening this entry then shows the volume alone.
            m.entry.windowStart = found.start * disk.SectorSize();
            m.entry.windowLength = found.length * disk.SectorSize();
            mounts.push_back(std::move(m));
        }
    }
    return mounts;
}

const std::vector<Mount>& Mounts()
{
    MountState& state = State();
    // Taken before the scan, so a file modified while it is being scanned differs from the stored
    // stamp next time and triggers another scan.
    std::vector<TableStamp> stamp = StampTable();
    if (!state.built || stamp != state.stamp) {
        state.mounts = MountAll();
        state.stamp = std::move(stamp);
        state.built = true;
    }
    return state.mounts;
}

// The mount of a root directory "X:\" (or "X:"), or null.
const Mount* FindRoot(const std::string& rootPath)
{
    // Accepts "C:" and "C:\" in either case; "C:/" and longer paths are refused before any device
    // is looked at.
    if (rootPath.size() < 2 || rootPath.size() > 3 || rootPath[1] != ':' ||
        (rootPath.size() == 3 && rootPath[2] != '\\'))
        return nullptr;
    char letter = rootPath[0];
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<char>(letter - 'a' + 'A');
    for (const Mount& m : Mounts()) {
        if (m.letter == letter)
            return &m;
    }
    return nullptr;
}

}  // namespace

// Bit 0 stands for A:, so a machine with just C: and D: gives 4 + 8 = 12.
uint32_t GetLogicalDrives()
{
    uint32_t mask = 0;
    for (const Mount& m : Mounts())
        mask |= 1u << (m.letter - 'A');
    return mask;
}

uint32_t GetDriveType(const std::string& rootPath)
{
    const Mount* pMount = FindRoot(rootPath);
    return pMount != nullptr ? pMount->driveType : kDriveNoRootDir;
}

// When the root is not mounted, info is left as it was.
bool GetVolumeInformation(const std::string& rootPath, VolumeInformation& info)
{
    const Mount* pMount = FindRoot(rootPath);
    if (pMount == nullptr)
        return false;
    info = pMount->info;
    return true;
}

// Index 0 is C: and 23 is Z:, so floppies cannot be reached this way. The pointer lasts until a
// later query finds the devices changed and rescans, so copy the entry to keep it.
const DeviceEntry* FindMountedVolume(int32_t nIndex)
{
    if (nIndex < 0 || nIndex > kLetterCount - 1 - kFirstDiskLetter)
        return nullptr;
    char letter = static_cast<char>('A' + kFirstDiskLetter + nIndex);
    for (const Mount& m : Mounts()) {
        if (m.letter == letter)
            return &m.entry;
    }
    return nullptr;
}

}  // namespace plat
