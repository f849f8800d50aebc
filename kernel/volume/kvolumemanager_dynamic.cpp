// The dynamic-disk database: the private header of each dynamic disk, its table of contents, the database header
// and the VBLK records, and the volumes built from them. Every number in the database is big-endian.
#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <tuple>

#include "kernel/volume/kvolumemanager.h"
#include "platform/win32error.h"

namespace {

constexpr uint64_t kPrivateHeaderSector = 6;
constexpr size_t kPrivateHeaderBuffer = 2048;
constexpr size_t kDiskIdOffset = 0x30;
constexpr size_t kDiskIdRoom = 64;
constexpr size_t kLogicalDiskStartOffset = 0x11B;
constexpr size_t kLogicalDiskSizeOffset = 0x123;
constexpr size_t kDatabaseStartOffset = 0x12B;
constexpr size_t kDatabaseSizeOffset = 0x133;

constexpr size_t kTocEntries = 14;
constexpr size_t kTocFirstEntry = 36;
constexpr size_t kTocEntrySize = 34;
constexpr size_t kTocEntryStart = 10;
constexpr size_t kTocEntrySize64 = 18;

constexpr size_t kVmdbRecordSizeOffset = 8;
constexpr size_t kVmdbFirstRecordOffset = 12;
constexpr uint32_t kDefaultRecordSize = 128;
// A record slot holds more than a piece's 16-byte header; no database uses slots anywhere near the upper bound.
constexpr uint32_t kMinRecordSize = 32;
constexpr uint32_t kMaxRecordSize = 65536;
// Databases are 1 MiB; nothing beyond this much of one is ever read or searched.
constexpr uint64_t kMaxDatabaseBytes = 32ULL << 20;

constexpr size_t kVblkHeaderSize = 24;
constexpr size_t kPieceHeaderSize = 16;
constexpr size_t kVblkGroupOffset = 8;
constexpr size_t kVblkPieceIndexOffset = 12;
constexpr size_t kVblkPieceCountOffset = 14;
constexpr size_t kVblkFlagsOffset = 18;
constexpr size_t kVblkTypeOffset = 19;
constexpr size_t kVblkDataLengthOffset = 20;

constexpr uint8_t kTypeComponent = 0x32;
constexpr uint8_t kTypePartition = 0x33;
constexpr uint8_t kTypeDisk = 0x34;
constexpr uint8_t kTypeDisk2 = 0x44;
constexpr uint8_t kTypeDiskGroup = 0x35;
constexpr uint8_t kTypeDiskGroup2 = 0x45;
constexpr uint8_t kTypeVolume = 0x51;

// Flag bits of a record header: a component's stripe fields, a partition's column index, a volume's extra text.
constexpr uint8_t kFlagStripe = 0x10;
constexpr uint8_t kFlagColumn = 0x08;
constexpr uint8_t kFlagVolumeText = 0x02;

constexpr uint8_t kLayoutStriped = 1;
constexpr uint8_t kLayoutConcatenated = 2;
constexpr uint8_t kLayoutRaid5 = 3;

// A big-endian number of width bytes (at most 8) at offset; false when it does not lie inside size bytes.
bool GetBe(const uint8_t* p, size_t size, size_t offset, size_t width, uint64_t& value)
{
    if (width > 8 || offset > size || width > size - offset)
        return false;
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i)
        v = v << 8 | p[offset + i];
    value = v;
    return true;
}

uint64_t Be(const uint8_t* p, size_t size, size_t offset, size_t width)
{
    uint64_t v = 0;
    return GetBe(p, size, offset, width, v) ? v : 0;
}

bool HasMagic(const uint8_t* p, size_t size, const char* magic)
{
    size_t n = std::strlen(magic);
    return size >= n && std::memcmp(p, magic, n) == 0;
}

// A zero-terminated text of at most room characters inside a buffer.
std::string TextAt(const uint8_t* p, size_t size, size_t offset, size_t room)
{
    if (offset >= size)
        return {};
    size_t n = std::min(room, size - offset);
    const auto* text = reinterpret_cast<const char*>(p + offset);
    return std::string(text, strnlen(text, n));
}

// The fields of one record's data, read in order. A read that would leave the data fails, and so does every read
// after it.
class VblkWalk {
public:
    explicit VblkWalk(const VblkRecord& record)
        : m_p(record.data()),
          m_end(std::min<uint64_t>(record.size(),
                                   kVblkHeaderSize + Be(record.data(), record.size(), kVblkDataLengthOffset, 4))),
          m_pos(kVblkHeaderSize),
          m_ok(record.size() >= kVblkHeaderSize)
    {
    }
    bool Ok() const { return m_ok; }
    bool AtEnd() const { return !m_ok || m_pos >= m_end; }

    bool Skip(size_t n)
    {
        if (!m_ok || n > m_end - m_pos)
            return m_ok = false;
        m_pos += n;
        return true;
    }
    uint8_t Byte()
    {
        if (!Skip(1))
            return 0;
        return m_p[m_pos - 1];
    }
    uint8_t PeekByte() const { return AtEnd() ? 0 : m_p[m_pos]; }
    // A fixed-width big-endian number.
    uint64_t Fixed(size_t width)
    {
        if (!Skip(width))
            return 0;
        return Be(m_p, m_end, m_pos - width, width);
    }
    // A variable number: a length byte and that many big-endian bytes; more than 8 bytes cannot be a number.
    uint64_t ReadVarNumber()
    {
        uint8_t n = Byte();
        if (n > 8)
            m_ok = false;
        return Fixed(n);
    }
    // A variable text: a length byte and that many characters, of which at most room are kept.
    std::string ReadVarString(size_t room)
    {
        uint8_t n = Byte();
        return Bytes(n, room);
    }
    // n bytes as text, of which at most room are kept.
    std::string Bytes(size_t n, size_t room)
    {
        if (!Skip(n))
            return {};
        return std::string(reinterpret_cast<const char*>(m_p + m_pos - n), std::min(n, room));
    }

private:
    const uint8_t* m_p;
    uint64_t m_end;
    uint64_t m_pos;
    bool m_ok;
};

uint8_t RecordType(const VblkRecord& r)
{
    return r.size() > kVblkTypeOffset ? r[kVblkTypeOffset] : 0;
}

uint8_t RecordFlags(const VblkRecord& r)
{
    return r.size() > kVblkFlagsOffset ? r[kVblkFlagsOffset] : 0;
}

bool IsVblk(const VblkRecord& r)
{
    return HasMagic(r.data(), r.size(), "VBLK");
}

// Reads sectors of a device into a buffer of exactly that many device sectors.
bool ReadDeviceSectors(IDeviceIO* pDevice, uint64_t first, uint32_t count, uint32_t bytesPerSector,
                       std::vector<uint8_t>& out)
{
    out.assign(static_cast<size_t>(count) * bytesPerSector, 0);
    return pDevice->ReadSectors(first, out.data(), count) == win32::kSuccess;
}

uint64_t AddOrMax(uint64_t a, uint64_t b)
{
    uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

uint64_t MulOrMax(uint64_t a, uint64_t b)
{
    uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

// The sectors of a volume that its extents can hold, by its layout: a spanned or simple volume up to the end of its
// last extent, a mirror as far as its longest half, a striped volume a full row of stripes for each of the
// shortest member's sectors, a RAID-5 volume the same without the parity. Sectors beyond map to no extent.
uint64_t CoveredSectors(const tagVolumeInfo& volume)
{
    const std::vector<tagVolumeExtent>& extents = volume.Extents;
    if (extents.empty())
        return 0;
    uint64_t end = 0;
    uint64_t longest = 0;
    uint64_t shortest = UINT64_MAX;
    for (const tagVolumeExtent& e : extents) {
        end = std::max(end, AddOrMax(e.u64VolumeStart, e.u64Length));
        longest = std::max(longest, e.u64Length);
        shortest = std::min(shortest, e.u64Length);
    }
    switch (volume.u32Kind) {
    case kVolumeSimple:
    case kVolumeSpanned: return end;
    case kVolumeMirrored: return longest;
    case kVolumeStriped: return MulOrMax(shortest, extents.size());
    case kVolumeRaid5: return MulOrMax(shortest, extents.size() - 1);
    default: return volume.u64VolumeSectors;
    }
}

// An exchange sort of the extents by a key compared as a signed number: for each position, every later extent
// with a smaller key is swapped into it.
template <typename Key>
void ExchangeSort(std::vector<tagVolumeExtent>& extents, Key key)
{
    for (size_t i = 0; i < extents.size(); ++i)
        for (size_t j = i + 1; j < extents.size(); ++j)
            if (key(extents[j]) < key(extents[i]))
                std::swap(extents[i], extents[j]);
}

}  // namespace

bool KVolumeManager::ParseVblk(const VblkRecord& record, tagVblkComponent& out)
{
    if (!IsVblk(record) || RecordType(record) != kTypeComponent)
        return false;
    VblkWalk walk(record);
    tagVblkComponent c;
    c.u64Id = walk.ReadVarNumber();
    c.strName = walk.ReadVarString(127);
    c.strState = walk.ReadVarString(14);
    c.u8Layout = walk.Byte();
    walk.Skip(4);
    c.u64ChildCount = walk.ReadVarNumber();
    walk.Skip(16);
    c.u64ParentId = walk.ReadVarNumber();
    walk.Skip(1);
    if (RecordFlags(record) & kFlagStripe) {
        c.u64StripeSize = walk.ReadVarNumber();
        c.u64ColumnCount = walk.ReadVarNumber();
    }
    if (!walk.Ok())
        return false;
    out = std::move(c);
    return true;
}

bool KVolumeManager::ParseVblk(const VblkRecord& record, tagVblkPartition& out)
{
    if (!IsVblk(record) || RecordType(record) != kTypePartition)
        return false;
    VblkWalk walk(record);
    tagVblkPartition p;
    p.u64Id = walk.ReadVarNumber();
    p.strName = walk.ReadVarString(127);
    walk.Skip(12);
    p.u64Start = walk.Fixed(8);
    p.u64VolumeOffset = walk.Fixed(8);
    p.u64Size = walk.ReadVarNumber();
    p.u64ParentId = walk.ReadVarNumber();
    p.u64DiskId = walk.ReadVarNumber();
    if (RecordFlags(record) & kFlagColumn)
        p.u64ColumnIndex = walk.ReadVarNumber();
    if (!walk.Ok())
        return false;
    out = std::move(p);
    return true;
}

bool KVolumeManager::ParseVblk(const VblkRecord& record, tagVblkDisk& out)
{
    uint8_t type = RecordType(record);
    if (!IsVblk(record) || (type != kTypeDisk && type != kTypeDisk2))
        return false;
    VblkWalk walk(record);
    tagVblkDisk d;
    d.u64Id = walk.ReadVarNumber();
    d.strName = walk.ReadVarString(127);
    d.strDiskGuid = walk.ReadVarString(64);
    if (type == kTypeDisk && walk.PeekByte() != 0)
        d.strAlternateName = walk.ReadVarString(127);
    if (!walk.Ok())
        return false;
    out = std::move(d);
    return true;
}

bool KVolumeManager::ParseVblk(const VblkRecord& record, tagVblkDiskGroup& out)
{
    uint8_t type = RecordType(record);
    if (!IsVblk(record) || (type != kTypeDiskGroup && type != kTypeDiskGroup2))
        return false;
    VblkWalk walk(record);
    tagVblkDiskGroup g;
    g.u64Id = walk.ReadVarNumber();
    g.strName = walk.ReadVarString(127);
    g.strText1 = walk.ReadVarString(64);
    g.strText2 = walk.ReadVarString(64);
    if (!walk.Ok())
        return false;
    out = std::move(g);
    return true;
}

bool KVolumeManager::ParseVblk(const VblkRecord& record, tagVblkVolume& out)
{
    if (!IsVblk(record) || RecordType(record) != kTypeVolume)
        return false;
    VblkWalk walk(record);
    tagVblkVolume v;
    v.u64Id = walk.ReadVarNumber();
    v.strName = walk.ReadVarString(127);
    v.strVolumeType = walk.ReadVarString(127);
    walk.Skip(1);
    v.strState = walk.Bytes(14, 14);
    v.u8VolumeType = walk.Byte();
    walk.Skip(1);
    v.u8Byte = walk.Byte();
    walk.Skip(3);
    v.u8Flags = walk.Byte();
    v.u64ComponentCount = walk.ReadVarNumber();
    walk.Skip(16);
    v.u64Size = walk.ReadVarNumber();
    walk.Skip(4);
    v.u8PartitionType = walk.Byte();
    for (uint8_t& b : v.guid)
        b = walk.Byte();
    if (RecordFlags(record) & kFlagVolumeText)
        v.strExtra = walk.ReadVarString(15);
    if (!walk.Ok())
        return false;
    out = std::move(v);
    return true;
}

const VblkRecord* KVolumeManager::FindVblkById(const std::vector<VblkRecord>& records, uint64_t u64Id)
{
    for (const VblkRecord& r : records) {
        if (!IsVblk(r))
            continue;
        VblkWalk walk(r);
        uint64_t id = walk.ReadVarNumber();
        if (walk.Ok() && id == u64Id)
            return &r;
    }
    return nullptr;
}

const VblkRecord* KVolumeManager::FindComponent(const std::vector<VblkRecord>& records, size_t& index,
                                                uint64_t u64VolumeId, tagVblkComponent& component)
{
    for (size_t i = index; i < records.size(); ++i) {
        if (ParseVblk(records[i], component) && component.u64ParentId == u64VolumeId) {
            index = i;
            return &records[i];
        }
    }
    return nullptr;
}

const VblkRecord* KVolumeManager::FindPartition(const std::vector<VblkRecord>& records, size_t& index,
                                                uint64_t u64ComponentId, tagVblkPartition& partition)
{
    for (size_t i = index; i < records.size(); ++i) {
        if (ParseVblk(records[i], partition) && partition.u64ParentId == u64ComponentId) {
            index = i;
            return &records[i];
        }
    }
    return nullptr;
}

std::vector<VblkRecord> KVolumeManager::AssembleRecords(const uint8_t* pArea, size_t nAreaBytes,
                                                        uint32_t u32RecordSize)
{
    std::vector<VblkRecord> records;
    if (pArea == nullptr || u32RecordSize < kMinRecordSize || u32RecordSize > kMaxRecordSize)
        return records;
    const size_t slots = nAreaBytes / u32RecordSize;
    struct Slot {
        uint32_t group;
        uint16_t index;
        uint16_t count;
    };
    std::vector<Slot> headers(slots);
    // The slots holding a piece, by (group, piece count, piece index); the first one counts.
    std::map<std::tuple<uint32_t, uint16_t, uint16_t>, size_t> pieces;
    for (size_t s = 0; s < slots; ++s) {
        const uint8_t* p = pArea + s * u32RecordSize;
        if (!HasMagic(p, u32RecordSize, "VBLK"))
            continue;
        headers[s] = {static_cast<uint32_t>(Be(p, u32RecordSize, kVblkGroupOffset, 4)),
                      static_cast<uint16_t>(Be(p, u32RecordSize, kVblkPieceIndexOffset, 2)),
                      static_cast<uint16_t>(Be(p, u32RecordSize, kVblkPieceCountOffset, 2))};
        pieces.emplace(std::make_tuple(headers[s].group, headers[s].count, headers[s].index), s);
    }

    const uint64_t firstPieceData = u32RecordSize - kVblkHeaderSize;
    const uint64_t laterPieceData = u32RecordSize - kPieceHeaderSize;
    for (size_t s = 0; s < slots; ++s) {
        const Slot& h = headers[s];
        if (h.group == 0 || h.count == 0 || h.index != 0)
            continue;
        const uint8_t* p = pArea + s * u32RecordSize;
        uint64_t dataLength = Be(p, u32RecordSize, kVblkDataLengthOffset, 4);
        // The data must fit the pieces the record claims, and the area that was read: a larger length is damage,
        // and nothing is allocated for it.
        if (dataLength > firstPieceData + (h.count - 1ULL) * laterPieceData ||
            kVblkHeaderSize + dataLength > nAreaBytes)
            continue;
        VblkRecord block(kVblkHeaderSize + dataLength, 0);
        std::memcpy(block.data(), p, std::min<uint64_t>(u32RecordSize, block.size()));
        // Each further piece's data goes where it belongs, so one missing piece leaves zeros in its own place
        // and moves nothing after it.
        for (uint16_t piece = 1; piece < h.count; ++piece) {
            uint64_t at = u32RecordSize + (piece - 1ULL) * laterPieceData;
            if (at >= block.size())
                break;
            auto it = pieces.find(std::make_tuple(h.group, h.count, piece));
            if (it == pieces.end())
                continue;
            const uint8_t* src = pArea + it->second * u32RecordSize + kPieceHeaderSize;
            std::memcpy(block.data() + at, src, std::min<uint64_t>(laterPieceData, block.size() - at));
        }
        records.push_back(std::move(block));
    }
    return records;
}

bool KVolumeManager::IsSameVolume(const tagVolumeInfo& a, const tagVolumeInfo& b)
{
    if (a.u32StripeSize != b.u32StripeSize || a.nFsType != b.nFsType || a.u32Kind != b.u32Kind ||
        a.u64VolumeSectors != b.u64VolumeSectors || a.Extents.size() != b.Extents.size())
        return false;
    for (size_t i = 0; i < a.Extents.size(); ++i) {
        const tagVolumeExtent& x = a.Extents[i];
        const tagVolumeExtent& y = b.Extents[i];
        if (x.u32DeviceIndex != y.u32DeviceIndex || x.u32DeviceType != y.u32DeviceType ||
            x.u32ColumnIndex != y.u32ColumnIndex || x.u64DeviceStart != y.u64DeviceStart ||
            x.u64VolumeStart != y.u64VolumeStart || x.u64Length != y.u64Length)
            return false;
    }
    return true;
}

uint32_t KVolumeManager::ReadDynamicDisks(std::vector<IDeviceIO*>& disks, std::vector<tagVolumeInfo>& out,
                                          uint32_t& u32Step)
{
    std::vector<tagDynamicDiskInfo> found;
    for (IDeviceIO* pDevice : disks) {
        tagDeviceGeometry geometry;
        if (pDevice == nullptr || pDevice->GetGeometry(geometry) != win32::kSuccess ||
            geometry.u32BytesPerSector == 0)
            continue;
        const uint64_t total = geometry.u64TotalSectors;
        // The header sits in sector 6, or in one of the last two sectors. A disk of a GUID partition table keeps
        // its database in a partition of its own, the header in that partition's last sector or the one before.
        std::vector<uint64_t> places = {kPrivateHeaderSector};
        std::vector<plat::GptEntry> entries;
        ReadGuidPartitions(pDevice, entries);
        for (const plat::GptEntry& entry : entries) {
            if (entry.kind != plat::GptKind::LdmMetadata)
                continue;
            places.push_back(entry.first + entry.length - 1);
            if (entry.length >= 2)
                places.push_back(entry.first + entry.length - 2);
        }
        places.push_back(total - 1);
        places.push_back(total - 2);
        std::vector<uint8_t> header;
        bool present = false;
        for (uint64_t sector : places) {
            if (sector >= total)
                continue;
            header.assign(std::max<size_t>(kPrivateHeaderBuffer, geometry.u32BytesPerSector), 0);
            if (pDevice->ReadSectors(sector, header.data(), 1) != win32::kSuccess)
                std::fill(header.begin(), header.end(), 0);
            if (HasMagic(header.data(), header.size(), "PRIVHEAD")) {
                present = true;
                break;
            }
        }
        if (!present)
            continue;
        tagDynamicDiskInfo info;
        info.pDevice = pDevice;
        info.strDiskId = TextAt(header.data(), header.size(), kDiskIdOffset, kDiskIdRoom);
        info.u64LogicalDiskStart = Be(header.data(), header.size(), kLogicalDiskStartOffset, 8);
        info.u64LogicalDiskSize = Be(header.data(), header.size(), kLogicalDiskSizeOffset, 8);
        info.u64DatabaseStart = Be(header.data(), header.size(), kDatabaseStartOffset, 8);
        info.u64DatabaseSize = Be(header.data(), header.size(), kDatabaseSizeOffset, 8);
        found.push_back(std::move(info));
    }

    for (size_t k = 0; k < found.size(); ++k) {
        std::vector<tagVolumeInfo> volumes;
        ParseDatabase(k, found, volumes);
        for (tagVolumeInfo& volume : volumes) {
            bool listed = std::any_of(out.begin(), out.end(),
                                      [&](const tagVolumeInfo& other) { return IsSameVolume(volume, other); });
            if (!listed)
                out.push_back(std::move(volume));
        }
        SetValue(++u32Step);
    }
    return win32::kSuccess;
}

bool KVolumeManager::ParseDatabase(size_t k, std::vector<tagDynamicDiskInfo>& disks, std::vector<tagVolumeInfo>& out)
{
    if (k >= disks.size())
        return false;
    const tagDynamicDiskInfo& disk = disks[k];
    IDeviceIO* pDevice = disk.pDevice;
    tagDeviceGeometry geometry;
    if (pDevice == nullptr || pDevice->GetGeometry(geometry) != win32::kSuccess || geometry.u32BytesPerSector < 512)
        return false;
    const uint32_t bps = geometry.u32BytesPerSector;
    const uint64_t base = disk.u64DatabaseStart;
    // Nothing beyond the first 32 MiB of a database is looked at, whatever its header claims.
    const uint64_t size = std::min<uint64_t>(disk.u64DatabaseSize, kMaxDatabaseBytes / bps);
    if (AddOrMax(base, size) == UINT64_MAX)
        return false;

    // The table of contents: the first or second sector after the database start, else near its end.
    std::vector<uint8_t> two;
    const uint8_t* toc = nullptr;
    for (uint64_t at : {base + 1, size >= 3 ? base + size - 3 : UINT64_MAX}) {
        if (at == UINT64_MAX || !ReadDeviceSectors(pDevice, at, 2, bps, two))
            return false;
        if (HasMagic(two.data(), two.size(), "TOCBLOCK"))
            toc = two.data();
        else if (HasMagic(two.data() + bps, bps, "TOCBLOCK"))
            toc = two.data() + bps;
        if (toc != nullptr)
            break;
    }
    if (toc == nullptr)
        return false;
    uint64_t configStart = UINT64_MAX;
    uint64_t configSize = UINT64_MAX;
    for (size_t e = 0; e < kTocEntries; ++e) {
        size_t at = kTocFirstEntry + e * kTocEntrySize;
        if (TextAt(toc, bps, at, kTocEntryStart) == "config") {
            configStart = Be(toc, bps, at + kTocEntryStart, 8);
            configSize = Be(toc, bps, at + kTocEntrySize64, 8);
            break;
        }
    }
    if (configStart == UINT64_MAX || configSize == UINT64_MAX || configStart >= size)
        return false;

    // The database header gives the record size and where the records begin; without it, 128-byte records
    // begin at the first sector that holds one.
    std::vector<uint8_t> sector;
    if (!ReadDeviceSectors(pDevice, base + configStart, 1, bps, sector))
        return false;
    uint64_t recordSize = kDefaultRecordSize;
    uint64_t recordsStart = 0;
    if (HasMagic(sector.data(), sector.size(), "VMDB")) {
        recordSize = Be(sector.data(), sector.size(), kVmdbRecordSizeOffset, 4);
        recordsStart = configStart + Be(sector.data(), sector.size(), kVmdbFirstRecordOffset, 4) / bps;
    } else {
        for (recordsStart = configStart + 1; recordsStart < size; ++recordsStart) {
            if (!ReadDeviceSectors(pDevice, base + recordsStart, 1, bps, sector))
                return false;
            if (HasMagic(sector.data(), sector.size(), "VBLK"))
                break;
        }
    }
    if (recordSize < kMinRecordSize || recordSize > kMaxRecordSize || recordsStart >= size)
        return false;

    // The record area in one read: config size records, no further than the database's end.
    uint64_t bytes = 0;
    if (__builtin_mul_overflow(configSize, recordSize, &bytes))
        bytes = UINT64_MAX;
    uint64_t sectors = std::min(bytes / bps + (bytes % bps != 0 ? 1 : 0), size - recordsStart);
    std::vector<uint8_t> area;
    try {
        if (!ReadDeviceSectors(pDevice, base + recordsStart, static_cast<uint32_t>(sectors), bps, area))
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::vector<VblkRecord> records =
        AssembleRecords(area.data(), static_cast<size_t>(std::min<uint64_t>(area.size(), bytes)),
                        static_cast<uint32_t>(recordSize));

    for (const VblkRecord& record : records) {
        tagVblkVolume v;
        if (!ParseVblk(record, v))
            continue;
        tagVolumeInfo volume;
        volume.u32Kind = kVolumeAssembling;
        volume.nFsType = kFsUnknown;
        volume.u64VolumeSectors = v.u64Size;
        volume.u32StripeSize = 0;
        if (!AssembleVolume(disks, records, v.u64Id, v.u64ComponentCount, volume))
            continue;
        // A size beyond what the extents hold is damage: a scan would walk all of it through failing reads.
        volume.u64VolumeSectors = std::min(volume.u64VolumeSectors, CoveredSectors(volume));
        out.push_back(std::move(volume));
    }
    return true;
}

bool KVolumeManager::AssembleVolume(const std::vector<tagDynamicDiskInfo>& disks,
                                    const std::vector<VblkRecord>& records, uint64_t u64VolumeId,
                                    uint64_t u64ComponentCount, tagVolumeInfo& volume)
{
    size_t index = 0;
    for (uint64_t c = 0; c < u64ComponentCount; ++c, ++index) {
        tagVblkComponent component;
        if (FindComponent(records, index, u64VolumeId, component) == nullptr)
            return false;
        volume.u32StripeSize = static_cast<uint32_t>(component.u64StripeSize);
        switch (component.u8Layout) {
        case kLayoutStriped: volume.u32Kind = kVolumeStriped; break;
        case kLayoutRaid5: volume.u32Kind = kVolumeRaid5; break;
        case kLayoutConcatenated:
            if (component.u64ChildCount < 2 && component.u64ColumnCount < 2) {
                if (u64ComponentCount == 1)
                    volume.u32Kind = kVolumeSimple;
                else if (u64ComponentCount == 2)
                    volume.u32Kind = kVolumeMirrored;
            } else {
                volume.u32Kind = u64ComponentCount == 1 ? kVolumeSpanned : kVolumeAssembling;
            }
            break;
        default: break;
        }
        if (!AddPartitionExtents(disks, records, component.u64Id, component.u64ChildCount, volume))
            return false;
    }
    return true;
}

bool KVolumeManager::AddPartitionExtents(const std::vector<tagDynamicDiskInfo>& disks,
                                         const std::vector<VblkRecord>& records, uint64_t u64ComponentId,
                                         uint64_t u64PartitionCount, tagVolumeInfo& volume)
{
    size_t index = 0;
    for (uint64_t i = 0; i < u64PartitionCount; ++i, ++index) {
        // A missing partition record, the last one included, drops the volume: a volume without one of its
        // pieces would be read with the wrong layout.
        tagVblkPartition partition;
        if (FindPartition(records, index, u64ComponentId, partition) == nullptr)
            return false;
        tagVolumeExtent extent;
        extent.u32ColumnIndex = static_cast<uint32_t>(partition.u64ColumnIndex);
        extent.u64DeviceStart = partition.u64Start;
        extent.u64VolumeStart = partition.u64VolumeOffset;
        extent.u64Length = partition.u64Size;
        extent.u32DeviceType = ~0u;
        extent.u32DeviceIndex = ~0u;
        tagVblkDisk diskRecord;
        const VblkRecord* pDisk = FindVblkById(records, partition.u64DiskId);
        if (pDisk != nullptr && ParseVblk(*pDisk, diskRecord)) {
            for (const tagDynamicDiskInfo& disk : disks) {
                if (disk.strDiskId != diskRecord.strDiskGuid || disk.pDevice == nullptr)
                    continue;
                uint32_t type = ~0u;
                disk.pDevice->GetType(type);
                extent.u32DeviceType = type;
                extent.u32DeviceIndex = static_cast<uint32_t>(disk.pDevice->GetIndex());
                extent.u64DeviceStart = AddOrMax(extent.u64DeviceStart, disk.u64LogicalDiskStart);
                // As a partition table's entries, an extent ends at its disk's end at the latest.
                tagDeviceGeometry geometry;
                if (disk.pDevice->GetGeometry(geometry) == win32::kSuccess) {
                    const uint64_t total = geometry.u64TotalSectors;
                    extent.u64Length = extent.u64DeviceStart >= total
                                           ? 0
                                           : std::min(extent.u64Length, total - extent.u64DeviceStart);
                }
                break;
            }
        }
        volume.Extents.push_back(extent);
    }
    ExchangeSort(volume.Extents, [](const tagVolumeExtent& e) { return static_cast<int32_t>(e.u32ColumnIndex); });
    if (volume.u32Kind == kVolumeSpanned)
        ExchangeSort(volume.Extents, [](const tagVolumeExtent& e) { return static_cast<int64_t>(e.u64VolumeStart); });
    return true;
}
