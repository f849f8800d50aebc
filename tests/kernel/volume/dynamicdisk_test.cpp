#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <tuple>
#include <set>
#include <string>
#include <vector>

#include "diskimage.h"
#include "kernel/volume/kvolumemanager.h"
#include "platform/devicetable.h"
#include "testpaths.h"

using testsupport::DiskImage;
using testsupport::DiskImageDevice;

namespace {

// ---- The ten disks that Windows made -------------------------------------------------------------------------

const char* const kLdmDisks[] = {"simple-1",   "spanned-1",  "spanned-2", "striped-1", "striped-2",
                                 "mirrored-1", "mirrored-2", "raid5-1",   "raid5-2",   "raid5-3"};

std::string LdmFolder()
{
    return testsupport::CommittedArchive("windows-dynamic-disks/ldm-2003r2.tar.xz");
}

std::string LdmPath(const std::string& folder, const std::string& disk)
{
    return folder + "/ldm-2003r2-" + disk + ".img";
}

// The attached disks, in order, as VARDAMO_DISKS lists them; all of them but those left out.
std::vector<std::string> Attach(const std::set<std::string>& leftOut = {})
{
    std::vector<std::string> disks;
    for (const char* disk : kLdmDisks)
        if (leftOut.count(disk) == 0)
            disks.push_back(disk);
    return disks;
}

std::string DisksSpec(const std::string& folder, const std::vector<std::string>& disks)
{
    std::string spec;
    for (const std::string& disk : disks)
        spec += (spec.empty() ? "" : ";") + LdmPath(folder, disk);
    return spec;
}

struct HarnessVolume {
    int index;
    uint32_t kind;
    int32_t fsType;
    uint64_t sectors;
    uint32_t stripe;
    std::vector<int> devices;   // device index of each extent, -1 for a disk not attached
};

std::vector<HarnessVolume> HarnessVolumes(const std::string& spec)
{
    int code = 0;
    std::string out = testsupport::RunCommand("VARDAMO_DISKS='" + spec + "' '" VARDAMO_HARNESS "' volumes 2>/dev/null",
                                              &code);
    EXPECT_EQ(code, 0);
    std::vector<HarnessVolume> volumes;
    std::regex line("^([0-9]+)\t([0-9]+)\t(-?[0-9]+)\t[^\t]*\t[^\t]*\t([0-9]+)\t([0-9]+)\t(.*)$");
    std::regex extent("(-?[0-9]+):(-?[0-9]+):[0-9]+:[0-9]+:[0-9]+");
    std::istringstream lines(out);
    std::string text;
    while (std::getline(lines, text)) {
        std::smatch m;
        if (!std::regex_match(text, m, line))
            continue;
        HarnessVolume v{std::stoi(m[1]), static_cast<uint32_t>(std::stoul(m[2])), std::stoi(m[3]), std::stoull(m[4]),
                        static_cast<uint32_t>(std::stoul(m[5])), {}};
        std::string extents = m[6];
        for (std::sregex_iterator it(extents.begin(), extents.end(), extent), end; it != end; ++it)
            v.devices.push_back(std::stoi((*it)[2]));
        volumes.push_back(v);
    }
    return volumes;
}

// The bytes of a volume through the harness, into a file.
std::string ReadVolume(const std::string& spec, const HarnessVolume& v, const std::string& file)
{
    int code = 0;
    testsupport::RunCommand("VARDAMO_DISKS='" + spec + "' '" VARDAMO_HARNESS "' readvol " + std::to_string(v.index) +
                                " 0 " + std::to_string(v.sectors) + " > '" + file + "' 2>/dev/null",
                            &code);
    EXPECT_EQ(code, 0);
    return file;
}

struct Expected {
    uint32_t kind;
    uint64_t sectors;
    uint32_t stripe;
    std::vector<std::string> members;   // in extent order
};

// Its README's table: layout, size, stripe and members of each volume.
const std::vector<Expected> kLdmVolumes = {
    {kVolumeSimple, 96256, 0, {"simple-1"}},
    {kVolumeSpanned, 192512, 0, {"spanned-2", "spanned-1"}},
    {kVolumeMirrored, 96256, 0, {"mirrored-1", "mirrored-2"}},
    {kVolumeSpanned, 69632, 0, {"striped-1", "striped-2"}},
    {kVolumeStriped, 122880, 128, {"striped-1", "striped-2"}},
    {kVolumeRaid5, 192512, 128, {"raid5-3", "raid5-2", "raid5-1"}},
};

void CheckLdmVolumes(const std::set<std::string>& leftOut, const std::string& tag)
{
    std::string folder = LdmFolder();
    ASSERT_FALSE(folder.empty());
    std::vector<std::string> disks = Attach(leftOut);
    std::string spec = DisksSpec(folder, disks);
    std::vector<HarnessVolume> listed = HarnessVolumes(spec);
    std::vector<HarnessVolume> dynamic;
    for (const HarnessVolume& v : listed)
        if (v.kind >= kVolumeSimple && v.kind <= kVolumeRaid5)
            dynamic.push_back(v);
    ASSERT_EQ(dynamic.size(), kLdmVolumes.size());
    std::string scratch = testsupport::ScratchFolder("ldm-" + tag);
    for (const Expected& e : kLdmVolumes) {
        SCOPED_TRACE(e.members.front() + " volume of kind " + std::to_string(e.kind));
        auto it = std::find_if(dynamic.begin(), dynamic.end(), [&](const HarnessVolume& v) {
            return v.kind == e.kind && v.sectors == e.sectors && v.stripe == e.stripe;
        });
        ASSERT_NE(it, dynamic.end());
        EXPECT_EQ(it->fsType, 7);
        ASSERT_EQ(it->devices.size(), e.members.size());
        for (size_t m = 0; m < e.members.size(); ++m) {
            auto pos = std::find(disks.begin(), disks.end(), e.members[m]);
            int expectedDevice = pos == disks.end() ? -1 : static_cast<int>(pos - disks.begin());
            EXPECT_EQ(it->devices[m], expectedDevice) << "member " << m;
        }
        // The assembled bytes are an NTFS volume that The Sleuth Kit reads.
        std::string file = ReadVolume(spec, *it, scratch + "/volume" + std::to_string(it->index) + ".img");
        EXPECT_EQ(std::filesystem::file_size(file), e.sectors * 512);
        std::string files = testsupport::RunCommand("fls '" + file + "' 2>&1");
        EXPECT_NE(files.find("test.txt"), std::string::npos) << files;
        std::filesystem::remove(file);
    }
}

}  // namespace

TEST(DynamicDisks, TenDisksOfWindowsGiveTheirSixVolumes)
{
    CheckLdmVolumes({}, "all");
}

// One RAID-5 member and one mirror member missing: both volumes are still listed and read (by parity and from
// the other mirror half), their missing extents on no device.
TEST(DynamicDisks, VolumesReadWithOneMemberMissing)
{
    CheckLdmVolumes({"raid5-2", "mirrored-1"}, "degraded");
}

// Every extent as ldmtool reads the databases: the disk it lies on and where it starts (after the disk's data
// start) and how long it is.
TEST(DynamicDisks, ExtentsAgreeWithLdmtool)
{
    std::string folder = LdmFolder();
    ASSERT_FALSE(folder.empty());
    int code = 0;
    testsupport::RunCommand("command -v ldmtool >/dev/null", &code);
    ASSERT_EQ(code, 0) << "ldmtool, the oracle, is not installed (scripts/setup installs it)";
    std::string args;
    for (const char* disk : kLdmDisks)
        args += " -d '" + LdmPath(folder, disk) + "'";
    auto ldm = [&](const std::string& command) {
        return testsupport::RunCommand("ldmtool" + args + " " + command + " 2>/dev/null");
    };
    auto field = [](const std::string& json, const std::string& key) {
        std::smatch m;
        std::regex re("\"" + key + "\" : \"?([^\",\n]*)\"?");
        return std::regex_search(json, m, re) ? m[1].str() : std::string();
    };
    auto list = [](const std::string& json, const std::string& key) {
        std::vector<std::string> items;
        size_t at = json.find("\"" + key + "\" : [");
        size_t end = json.find(']', at);
        std::regex item("\"([^\"]+)\"");
        std::string part = at == std::string::npos ? "" : json.substr(at + key.size() + 6, end - at - key.size() - 6);
        for (std::sregex_iterator it(part.begin(), part.end(), item), e; it != e; ++it)
            items.push_back((*it)[1]);
        return items;
    };
    std::smatch gm;
    std::string scan = ldm("scan");
    ASSERT_TRUE(std::regex_search(scan, gm, std::regex("\"([0-9a-f-]{36})\"")));
    const std::string group = gm[1];

    // Each extent as (device file, start on the device, length).
    using Extent = std::tuple<std::string, uint64_t, uint64_t>;
    std::multiset<std::vector<Extent>> theirs;
    for (const std::string& volume : list(ldm("show diskgroup " + group), "volumes")) {
        std::vector<Extent> extents;
        for (const std::string& partition : list(ldm("show volume " + group + " " + volume), "partitions")) {
            std::string p = ldm("show partition " + group + " " + partition);
            std::string d = ldm("show disk " + group + " " + field(p, "disk"));
            extents.emplace_back(std::filesystem::path(field(d, "device")).filename().string(),
                                 std::stoull(field(d, "data-start")) + std::stoull(field(p, "start")),
                                 std::stoull(field(p, "size")));
        }
        theirs.insert(extents);
    }

    std::vector<plat::DeviceEntry> table;
    for (const char* disk : kLdmDisks)
        table.push_back({plat::kDeviceHardDisk, static_cast<int32_t>(table.size()), LdmPath(folder, disk), 0});
    plat::InjectDeviceTable(table);
    KVolumeManager manager;
    manager.ScanVolumes();
    std::multiset<std::vector<Extent>> ours;
    for (int32_t i = 0; i < manager.GetVolumeCount(); ++i) {
        const tagVolumeInfo& v = *manager.GetVolumeInfo(i);
        if (v.u32Kind < kVolumeSimple || v.u32Kind > kVolumeRaid5)
            continue;
        std::vector<Extent> extents;
        for (const tagVolumeExtent& e : v.Extents)
            extents.emplace_back(std::filesystem::path(table.at(e.u32DeviceIndex).path).filename().string(),
                                 e.u64DeviceStart, e.u64Length);
        ours.insert(extents);
    }
    manager.ClearVolumes();
    plat::ResetDeviceTable();
    EXPECT_EQ(theirs.size(), 6u);
    EXPECT_EQ(ours, theirs);
}

// ---- Databases put together here ------------------------------------------------------------------------------

namespace {

constexpr uint64_t kDiskSectors = 8192;
constexpr uint64_t kDataStart = 63;
constexpr uint64_t kDbStart = 6144;
constexpr uint64_t kDbSize = 2048;
constexpr uint64_t kConfigStart = 17;
constexpr uint32_t kSlot = 128;

std::string BeBytes(uint64_t value, int n)
{
    std::string out;
    for (int i = n - 1; i >= 0; --i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

std::string Var(uint64_t value)
{
    int n = 0;
    for (uint64_t v = value; v != 0; v >>= 8)
        ++n;
    return std::string(1, static_cast<char>(n)) + BeBytes(value, n);
}

std::string Text(const std::string& text)
{
    return std::string(1, static_cast<char>(text.size())) + text;
}

struct Record {
    uint8_t type;
    uint8_t flags;
    std::string data;
};

Record DiskRecord(uint64_t id, const std::string& guid)
{
    return {0x34, 0, Var(id) + Text("Disk") + Text(guid) + std::string(1, '\0')};
}

Record VolumeRecord(uint64_t id, uint64_t components, uint64_t size)
{
    std::string d = Var(id) + Text("Volume") + Text("gen") + std::string(1, '\0') + std::string(14, 'S') + '\3' +
                    std::string(1, '\0') + '\0' + std::string(3, '\0') + '\0' + Var(components) +
                    std::string(16, '\0') + Var(size) + std::string(4, '\0') + '\7' + std::string(16, 'G');
    return {0x51, 0, d};
}

Record ComponentRecord(uint64_t id, uint8_t layout, uint64_t children, uint64_t parent, uint8_t flags = 0,
                       uint64_t stripe = 0, uint64_t columns = 0)
{
    std::string d = Var(id) + Text("Component") + Text("ACTIVE") + static_cast<char>(layout) + std::string(4, '\0') +
                    Var(children) + std::string(16, '\0') + Var(parent) + std::string(1, '\0');
    if (flags & 0x10)
        d += Var(stripe) + Var(columns);
    return {0x32, flags, d};
}

Record PartitionRecord(uint64_t id, uint64_t start, uint64_t offset, uint64_t size, uint64_t parent, uint64_t disk,
                       uint8_t flags = 0, uint64_t column = 0)
{
    std::string d = Var(id) + Text("Partition") + std::string(12, '\0') + BeBytes(start, 8) + BeBytes(offset, 8) +
                    Var(size) + Var(parent) + Var(disk);
    if (flags & 0x08)
        d += Var(column);
    return {0x33, flags, d};
}

// A dynamic disk: the private header in sector 6 (or the last sector), the table of contents, the database
// header and the record slots, each record in as many pieces as its data needs. Pieces may be stored in another
// order than their own.
// Where a disk keeps its volumes and its database: by default as on a disk of a partition table, the private header
// in sector 6.
struct DiskLayout {
    uint64_t sectors = kDiskSectors;
    uint64_t dataStart = kDataStart;
    uint64_t dbStart = kDbStart;
    uint64_t header = 6;
};

class DynamicDisk {
public:
    explicit DynamicDisk(const std::string& guid, const DiskLayout& layout = {})
        : m_Image(layout.sectors), m_Guid(guid), m_Layout(layout) {}

    DiskImage& Image() { return m_Image; }

    void Add(const Record& r, std::vector<int> pieceOrder = {})
    {
        const size_t firstRoom = kSlot - 24;
        const size_t laterRoom = kSlot - 16;
        size_t pieces = r.data.size() <= firstRoom ? 1 : 1 + (r.data.size() - firstRoom + laterRoom - 1) / laterRoom;
        uint32_t group = ++m_Group;
        std::vector<std::string> slots;
        for (size_t p = 0; p < pieces; ++p) {
            std::string slot = "VBLK" + BeBytes(++m_Sequence, 4) + BeBytes(group, 4) + BeBytes(p, 2) +
                               BeBytes(pieces, 2);
            if (p == 0) {
                slot += std::string(2, '\0') + static_cast<char>(r.flags) + static_cast<char>(r.type) +
                        BeBytes(r.data.size(), 4) + r.data.substr(0, firstRoom);
            } else {
                slot += r.data.substr(firstRoom + (p - 1) * laterRoom, laterRoom);
            }
            slot.resize(kSlot, '\0');
            slots.push_back(slot);
        }
        if (pieceOrder.empty())
            for (size_t p = 0; p < pieces; ++p)
                pieceOrder.push_back(static_cast<int>(p));
        for (int p : pieceOrder)
            m_Slots.push_back(slots.at(static_cast<size_t>(p)));
    }
    void AddRaw(const std::string& slot) { m_Slots.push_back(slot); }

    // Writes the structures. The table of contents goes into the first or the second sector after the database
    // start; the private header into sector 6 or the last sector.
    void Finish(bool tocInSecondSector = false, bool headerAtEnd = false, uint32_t recordSize = kSlot,
                bool withVmdb = true)
    {
        const uint64_t db = m_Layout.dbStart;
        std::string header = "PRIVHEAD" + std::string(0x28, '\0') + m_Guid;
        header.resize(0x11B, '\0');
        header += BeBytes(m_Layout.dataStart, 8) + BeBytes(db - m_Layout.dataStart, 8) + BeBytes(db, 8) +
                  BeBytes(kDbSize, 8);
        m_Image.Put(headerAtEnd ? m_Layout.sectors - 1 : m_Layout.header, 0, header);

        std::string toc = "TOCBLOCK" + std::string(28, '\0');
        toc += std::string("config") + std::string(4, '\0') + BeBytes(kConfigStart, 8) +
               BeBytes(m_Slots.size(), 8) + std::string(8, '\0');
        m_Image.Put(db + (tocInSecondSector ? 2 : 1), 0, toc);
        if (withVmdb)
            m_Image.Put(db + kConfigStart, 0, "VMDB" + BeBytes(1, 4) + BeBytes(recordSize, 4) + BeBytes(512, 4));
        std::string all;
        for (const std::string& s : m_Slots)
            all += s;
        m_Image.Put(db + kConfigStart + 1, 0, all);
    }

private:
    DiskImage m_Image;
    std::string m_Guid;
    DiskLayout m_Layout;
    std::vector<std::string> m_Slots;
    uint32_t m_Group = 0;
    uint32_t m_Sequence = 0;
};

std::vector<tagVolumeInfo> ReadDatabases(std::vector<DiskImageDevice*> devices)
{
    std::vector<IDeviceIO*> disks(devices.begin(), devices.end());
    std::vector<tagVolumeInfo> out;
    uint32_t step = 0;
    KVolumeManager().ReadDynamicDisks(disks, out, step);
    return out;
}

std::vector<uint64_t> Starts(const tagVolumeInfo& v)
{
    std::vector<uint64_t> starts;
    for (const tagVolumeExtent& e : v.Extents)
        starts.push_back(e.u64DeviceStart);
    return starts;
}

}  // namespace

// A striped volume whose partition records come in column order 2, 0, 1 gets its extents in column order, and a
// spanned one gets them in volume order. Flag bytes with more bits set than the one tested still carry their
// fields: a stripe size beside another bit, a column index beside another bit.
TEST(DynamicDatabase, ExtentsInColumnAndVolumeOrder)
{
    DynamicDisk disk("guid-of-disk-one");
    disk.Add(DiskRecord(1, "guid-of-disk-one"));
    disk.Add(VolumeRecord(10, 1, 384));
    disk.Add(ComponentRecord(11, 1, 3, 10, 0x10 | 0x04, 128, 3));
    disk.Add(PartitionRecord(12, 2000, 0, 128, 11, 1, 0x08 | 0x02, 2));
    disk.Add(PartitionRecord(13, 0, 0, 128, 11, 1, 0x08 | 0x02, 0));
    disk.Add(PartitionRecord(14, 1000, 0, 128, 11, 1, 0x08, 1));
    disk.Add(VolumeRecord(20, 1, 300));
    disk.Add(ComponentRecord(21, 2, 2, 20));
    disk.Add(PartitionRecord(22, 4000, 100, 200, 21, 1));
    disk.Add(PartitionRecord(23, 3000, 0, 100, 21, 1));
    disk.Finish();
    DiskImageDevice device(disk.Image(), 3, 5);
    auto volumes = ReadDatabases({&device});
    ASSERT_EQ(volumes.size(), 2u);
    EXPECT_EQ(volumes[0].u32Kind, kVolumeStriped);
    EXPECT_EQ(volumes[0].u32StripeSize, 128u);
    EXPECT_EQ(volumes[0].u64VolumeSectors, 384u);
    EXPECT_EQ(Starts(volumes[0]), (std::vector<uint64_t>{63, 1063, 2063}));
    for (uint32_t c = 0; c < 3; ++c) {
        EXPECT_EQ(volumes[0].Extents[c].u32ColumnIndex, c);
        EXPECT_EQ(volumes[0].Extents[c].u32DeviceType, 3u);
        EXPECT_EQ(volumes[0].Extents[c].u32DeviceIndex, 5u);
    }
    EXPECT_EQ(volumes[1].u32Kind, kVolumeSpanned);
    EXPECT_EQ(Starts(volumes[1]), (std::vector<uint64_t>{3063, 4063}));
    EXPECT_EQ(volumes[1].Extents[1].u64VolumeStart, 100u);
}

// The database read from disks in three ways: a volume record split into three pieces stored out of order, a
// table of contents in the second sector, a private header only in the last sector, a database without its
// header (128-byte records found by their magic). Two disks with the same database give each volume once; an
// extent on a disk that is not attached keeps no device.
TEST(DynamicDatabase, ReadsEveryFormOfTheDatabase)
{
    auto make = [](DynamicDisk& d) {
        d.Add(DiskRecord(1, "guid-one"));
        d.Add(DiskRecord(2, "guid-two"));
        d.Add(DiskRecord(3, "guid-absent"));
        // A long name makes the volume record three pieces long.
        Record volume = VolumeRecord(10, 2, 500);
        volume.data = Var(10) + Text(std::string(150, 'V')) + volume.data.substr(Var(10).size() + 7);
        d.Add(volume, {2, 0, 1});
        d.Add(ComponentRecord(11, 2, 1, 10));
        d.Add(PartitionRecord(12, 100, 0, 500, 11, 1));
        d.Add(ComponentRecord(13, 2, 1, 10));
        d.Add(PartitionRecord(14, 200, 0, 500, 13, 3));
    };
    DynamicDisk one("guid-one");
    make(one);
    one.Finish(true, true);
    DynamicDisk two("guid-two");
    make(two);
    two.Finish(false, false, kSlot, false);
    DiskImageDevice first(one.Image(), 3, 0);
    DiskImageDevice second(two.Image(), 3, 1);
    auto volumes = ReadDatabases({&first, &second});
    ASSERT_EQ(volumes.size(), 1u);
    const tagVolumeInfo& mirror = volumes[0];
    EXPECT_EQ(mirror.u32Kind, kVolumeMirrored);
    EXPECT_EQ(mirror.u64VolumeSectors, 500u);
    ASSERT_EQ(mirror.Extents.size(), 2u);
    EXPECT_EQ(mirror.Extents[0].u32DeviceIndex, 0u);
    EXPECT_EQ(mirror.Extents[0].u64DeviceStart, 163u);
    EXPECT_EQ(mirror.Extents[1].u32DeviceType, ~0u);
    EXPECT_EQ(mirror.Extents[1].u32DeviceIndex, ~0u);
    EXPECT_EQ(mirror.Extents[1].u64DeviceStart, 200u);

    // Each disk alone reads the same volume from its own copy.
    EXPECT_EQ(ReadDatabases({&first}).size(), 1u);
    EXPECT_EQ(ReadDatabases({&second}).size(), 1u);
}

// Damaged records and databases: sizes that do not add up are refused, nothing is read outside the records, and
// a volume with a missing partition record is dropped rather than read with the wrong layout.
TEST(DynamicDatabase, DamageIsRefused)
{
    auto slot = [](uint32_t dataLength, uint16_t count, const std::string& data) {
        std::string s = "VBLK" + BeBytes(1, 4) + BeBytes(77, 4) + BeBytes(0, 2) + BeBytes(count, 2) +
                        std::string(2, '\0') + '\0' + '\x51' + BeBytes(dataLength, 4) + data;
        s.resize(kSlot, '\0');
        return s;
    };
    std::string volumeData = VolumeRecord(10, 1, 100).data;
    struct Case {
        const char* what;
        std::string slot;
    };
    const Case cases[] = {
        {"data length 0", slot(0, 1, volumeData)},
        {"data length beyond its one slot", slot(200, 1, volumeData)},
        {"data length beyond all pieces it claims", slot(0xFFFFFFFF, 3, volumeData)},
        {"fields running past the data", slot(20, 1, volumeData)},
        {"a variable number of 9 bytes", slot(30, 1, std::string("\x09") + std::string(29, '\x01'))},
    };
    for (const Case& c : cases) {
        DynamicDisk disk("guid-one");
        disk.Add(DiskRecord(1, "guid-one"));
        disk.AddRaw(c.slot);
        disk.Add(ComponentRecord(11, 2, 1, 10));
        disk.Add(PartitionRecord(12, 100, 0, 100, 11, 1));
        disk.Finish();
        DiskImageDevice device(disk.Image());
        EXPECT_TRUE(ReadDatabases({&device}).empty()) << c.what;
    }

    for (uint32_t recordSize : {0u, 16u, 0x40000000u}) {
        DynamicDisk disk("guid-one");
        disk.Add(DiskRecord(1, "guid-one"));
        disk.Add(VolumeRecord(10, 1, 100));
        disk.Add(ComponentRecord(11, 2, 1, 10));
        disk.Add(PartitionRecord(12, 100, 0, 100, 11, 1));
        disk.Finish(false, false, recordSize);
        DiskImageDevice device(disk.Image());
        EXPECT_TRUE(ReadDatabases({&device}).empty()) << "record size " << recordSize;
    }

    DynamicDisk disk("guid-one");
    disk.Add(DiskRecord(1, "guid-one"));
    disk.Add(VolumeRecord(10, 1, 300));
    disk.Add(ComponentRecord(11, 1, 3, 10, 0x10, 128, 3));
    disk.Add(PartitionRecord(12, 0, 0, 128, 11, 1, 0x08, 0));
    disk.Add(PartitionRecord(13, 1000, 0, 128, 11, 1, 0x08, 1));   // the third partition record is missing
    disk.Finish();
    DiskImageDevice device(disk.Image());
    EXPECT_TRUE(ReadDatabases({&device}).empty()) << "missing last partition record";
}

// Pieces of a record are put where they belong: with the middle piece of three missing, the last piece's data
// still lands at its own place.
TEST(DynamicDatabase, PiecesLandInTheirPlace)
{
    std::string area;
    auto piece = [&](uint16_t index, const std::string& data) {
        std::string s = "VBLK" + BeBytes(index + 1, 4) + BeBytes(9, 4) + BeBytes(index, 2) + BeBytes(3, 2);
        if (index == 0)
            s += std::string(2, '\0') + '\0' + '\x51' + BeBytes(104 + 112 + 10, 4);
        s += data;
        s.resize(kSlot, '\0');
        area += s;
    };
    piece(2, std::string(10, 'C'));
    piece(0, std::string(104, 'A'));
    auto records = KVolumeManager::AssembleRecords(reinterpret_cast<const uint8_t*>(area.data()), area.size(), kSlot);
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].size(), 24u + 104 + 112 + 10);
    std::string data(records[0].begin() + 24, records[0].end());
    EXPECT_EQ(data, std::string(104, 'A') + std::string(112, '\0') + std::string(10, 'C'));
}

// A volume's size is what its extents hold at most: a record that claims more (here 2^40 sectors) would send every
// scan through that many failing reads. An extent ends at its disk's end, as a partition table's entry does.
TEST(DynamicDatabase, VolumesAreBoundedByTheirExtents)
{
    constexpr uint64_t kClaim = 1ULL << 40;
    struct Case {
        const char* what;
        std::vector<Record> records;
        uint32_t kind;
        uint64_t sectors;
    };
    const Case cases[] = {
        {"simple", {VolumeRecord(10, 1, kClaim), ComponentRecord(11, 2, 1, 10), PartitionRecord(12, 0, 0, 2048, 11, 1)},
         kVolumeSimple, 2048},
        {"simple, claiming less than its extent",
         {VolumeRecord(10, 1, 100), ComponentRecord(11, 2, 1, 10), PartitionRecord(12, 0, 0, 2048, 11, 1)},
         kVolumeSimple, 100},
        {"spanned",
         {VolumeRecord(10, 1, kClaim), ComponentRecord(11, 2, 2, 10), PartitionRecord(12, 0, 0, 100, 11, 1),
          PartitionRecord(13, 500, 100, 50, 11, 1)},
         kVolumeSpanned, 150},
        {"striped",
         {VolumeRecord(10, 1, kClaim), ComponentRecord(11, 1, 3, 10, 0x10, 128, 3),
          PartitionRecord(12, 0, 0, 256, 11, 1, 0x08, 0), PartitionRecord(13, 1000, 0, 128, 11, 1, 0x08, 1),
          PartitionRecord(14, 2000, 0, 256, 11, 1, 0x08, 2)},
         kVolumeStriped, 384},
        {"RAID-5",
         {VolumeRecord(10, 1, kClaim), ComponentRecord(11, 3, 3, 10, 0x10, 128, 3),
          PartitionRecord(12, 0, 0, 128, 11, 1, 0x08, 0), PartitionRecord(13, 1000, 0, 128, 11, 1, 0x08, 1),
          PartitionRecord(14, 2000, 0, 128, 11, 1, 0x08, 2)},
         kVolumeRaid5, 256},
        {"mirrored",
         {VolumeRecord(10, 2, kClaim), ComponentRecord(11, 2, 1, 10), PartitionRecord(12, 0, 0, 500, 11, 1),
          ComponentRecord(13, 2, 1, 10), PartitionRecord(14, 1000, 0, 400, 13, 1)},
         kVolumeMirrored, 500},
        {"an extent past its disk's end",
         {VolumeRecord(10, 1, kClaim), ComponentRecord(11, 2, 1, 10),
          PartitionRecord(12, kDiskSectors - kDataStart - 100, 0, kClaim, 11, 1)},
         kVolumeSimple, 100},
        {"an extent that starts past its disk's end",
         {VolumeRecord(10, 1, kClaim), ComponentRecord(11, 2, 1, 10), PartitionRecord(12, kDiskSectors, 0, 100, 11, 1)},
         kVolumeSimple, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DynamicDisk disk("guid-one");
        disk.Add(DiskRecord(1, "guid-one"));
        for (const Record& r : c.records)
            disk.Add(r);
        disk.Finish();
        DiskImageDevice device(disk.Image());
        auto volumes = ReadDatabases({&device});
        ASSERT_EQ(volumes.size(), 1u);
        EXPECT_EQ(volumes[0].u32Kind, c.kind);
        EXPECT_EQ(volumes[0].u64VolumeSectors, c.sectors);
    }
}

// A dynamic disk of a GUID partition table keeps its database in the partition of that kind, the private header in
// the partition's last sector, and its volumes in the data partition. The volume is listed as dynamic and read (an
// NTFS volume whose record claims 2^40 sectors, bounded by its extent, so that the full scan reads it and ends); the
// disk's own partitions are neither basic volumes nor free space for the lost-partition search.
TEST(DynamicDatabase, DiskOfAGuidPartitionTable)
{
    constexpr uint64_t kSectors = 81920;
    constexpr uint64_t kMetadata = 67584;
    const std::string path = testsupport::ScratchFolder("ldm-gpt") + "/disk.img";
    std::string output;
    ASSERT_TRUE(testsupport::MakeGptDisk(path, 512, kSectors,
                                         {{testsupport::kGptLdmData, 2048, 65536, "ntfs", "DYNGPT"},
                                          {testsupport::kGptLdmMetadata, kMetadata, 2048, "", ""}},
                                         output))
        << output;
    DynamicDisk disk("gpt-disk-guid", {kSectors, 2048, kMetadata, kMetadata + 2047});
    disk.Image().PutFile(0, path);
    disk.Add(DiskRecord(1, "gpt-disk-guid"));
    disk.Add(VolumeRecord(10, 1, 1ULL << 40));
    disk.Add(ComponentRecord(11, 2, 1, 10));
    disk.Add(PartitionRecord(12, 0, 0, 65536, 11, 1));
    disk.Finish();
    ASSERT_TRUE(disk.Image().Write(path));

    std::vector<HarnessVolume> volumes = HarnessVolumes(path);
    ASSERT_EQ(volumes.size(), 2u);
    EXPECT_EQ(volumes[0].kind, kVolumeWholeDisk);
    EXPECT_EQ(volumes[1].kind, kVolumeSimple);
    EXPECT_EQ(volumes[1].fsType, 7);
    EXPECT_EQ(volumes[1].sectors, 65536u);
    EXPECT_EQ(volumes[1].devices, std::vector<int>{0});

    int code = -1;
    std::string scan = testsupport::RunCommand(
        "VARDAMO_DISKS='" + path + "' timeout 120 '" VARDAMO_HARNESS "' fullscan 1 2>&1", &code);
    EXPECT_EQ(code, 0) << scan;
    // The boot sector and its backup in the volume's last sector, and no read failed.
    EXPECT_NE(scan.find("\tntfs_boot=2\t"), std::string::npos) << scan;
    EXPECT_NE(scan.find("\tread_error_sectors=0\n"), std::string::npos) << scan;
}
