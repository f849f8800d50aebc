// Views of the attributes of a checked FILE record, shared by the NTFS reader's listing, extraction and scan.
// Every view is bounded by the attribute it was taken from.
#pragma once

#include <cstdint>

#include "kernel/base/lereader.h"
#include "kernel/base/ntfslayout.h"
#include "kernel/base/ntfsrecord.h"

namespace ntfs {

inline bool IsPowerOfTwoUpTo(uint64_t value, uint64_t max)
{
    return value != 0 && value <= max && (value & (value - 1)) == 0;
}

// The geometry that an NTFS boot sector gives, counted in sectors of the volume that holds it. The boot sector
// counts in the drive's own sectors (512 to 4096 bytes); a volume read in smaller sectors (an image of a drive
// of 4096-byte sectors) holds several volume sectors per drive sector, so clusters, records and index blocks are
// converted through their size in bytes.
struct BootGeometry {
    uint32_t bytesPerBootSector = 0;
    uint32_t sectorsPerCluster = 0;   // volume sectors, a power of two up to 128
    uint32_t sectorsPerRecord = 0;    // volume sectors of one FILE record
    uint32_t sectorsPerIndex = 0;     // volume sectors of one index block
    uint32_t bytesPerVolumeSector = 0;

    // A count of the boot sector's sectors in volume sectors (saturating).
    uint64_t VolumeSectors(uint64_t bootSectors) const
    {
        const uint64_t factor = bytesPerBootSector / bytesPerVolumeSector;
        if (factor <= 1)
            return bootSectors;
        return bootSectors > UINT64_MAX / factor ? UINT64_MAX : bootSectors * factor;
    }
};

// A record or index-block size field of the boot sector in bytes: a non-negative low byte counts clusters (the
// whole field), a negative one b gives 2 to the power -b bytes. 0 when the size is not 512 to 4096 bytes or
// smaller than one of the drive's sectors (a record holds whole sectors, each with its own fixup).
inline uint32_t BootSizeInBytes(uint32_t field, uint64_t clusterBytes, uint32_t bytesPerBootSector)
{
    auto low = static_cast<int8_t>(field & 0xFF);
    uint64_t bytes;
    if (low >= 0)
        bytes = uint64_t{field} * clusterBytes;
    else if (-low >= 9 && -low <= 12)
        bytes = uint64_t{1} << -low;
    else
        return 0;
    if (!IsPlausibleRecordSize(bytes) || bytes < bytesPerBootSector)
        return 0;
    return static_cast<uint32_t>(bytes);
}

// The boot sector's sectors (512 to 4096 bytes, a power of two) and clusters (1 to 128 of its sectors) in
// sectors of a volume of the given sector size; false when either is not a sound value, a cluster is not a whole
// number of volume sectors or is more than 128 of them. Records and index blocks that are not sound, or not whole
// volume sectors, are given as 0 sectors.
inline bool ReadBootGeometry(const LeReader& boot, uint32_t bytesPerVolumeSector, BootGeometry& out)
{
    out = BootGeometry{};
    const uint32_t bootBps = boot.U16(boot::kBytesPerSector);
    const uint32_t spc = boot.U8(boot::kSectorsPerCluster);
    if (!IsPowerOfTwoUpTo(bootBps, kMaxRecordSize) || bootBps < kMinRecordSize || !IsPowerOfTwoUpTo(spc, 128) ||
        !IsPowerOfTwoUpTo(bytesPerVolumeSector, kMaxRecordSize))
        return false;
    const uint64_t clusterBytes = uint64_t{bootBps} * spc;
    if (clusterBytes % bytesPerVolumeSector != 0 || !IsPowerOfTwoUpTo(clusterBytes / bytesPerVolumeSector, 128))
        return false;
    auto inSectors = [&](uint32_t field) {
        const uint32_t bytes = BootSizeInBytes(field, clusterBytes, bootBps);
        return bytes % bytesPerVolumeSector == 0 ? bytes / bytesPerVolumeSector : 0;
    };
    out.bytesPerBootSector = bootBps;
    out.bytesPerVolumeSector = bytesPerVolumeSector;
    out.sectorsPerCluster = static_cast<uint32_t>(clusterBytes / bytesPerVolumeSector);
    out.sectorsPerRecord = inSectors(boot.U32(boot::kClustersPerRecord));
    out.sectorsPerIndex = inSectors(boot.U32(boot::kClustersPerIndex));
    return true;
}

// The attribute at a inside a record buffer of size bytes, as a view of its own length. FindAttribute has checked
// that it lies inside the record.
inline LeReader AttributeView(const uint8_t* record, int32_t size, const uint8_t* a)
{
    if (a == nullptr)
        return {};
    LeReader rest(a, static_cast<uint64_t>(record + size - a));
    return rest.Clip(rest.U32(attr::kLength));
}

inline bool IsNonResident(const LeReader& a)
{
    return a.U8(attr::kNonResident) != 0;
}

inline bool IsNamed(const LeReader& a)
{
    return a.U8(attr::kNameLength) != 0;
}

inline LeReader ResidentValue(const LeReader& a)
{
    return a.Sub(a.U16(attr::kValueOffset), a.U32(attr::kValueLength));
}

// The mapping pairs of a non-resident attribute, to its end; empty when it has none.
inline LeReader RunList(const LeReader& a)
{
    uint16_t offset = a.U16(attr::kRunListOffset);
    if (offset == 0 || offset >= a.Size())
        return {};
    return a.Sub(offset, a.Size() - offset);
}

// A $FILE_NAME attribute's value when it is resident and holds its whole name; empty otherwise.
inline LeReader FileNameValue(const LeReader& a)
{
    if (a.Empty() || IsNonResident(a))
        return {};
    LeReader value = ResidentValue(a);
    if (!value.Has(0, file_name::kName) ||
        !value.Has(file_name::kName, 2 * uint64_t{value.U8(file_name::kNameLength)}))
        return {};
    return value;
}

// Calls visit(type, attribute) for each attribute of the record in order, from the first attribute to the end
// marker, an attribute of length 0, or one whose type and length do not lie in the record's bytes in use,
// allocated size and buffer (as FindAttribute walks). visit returns false to end the walk.
template <class Visit>
void WalkAttributes(const uint8_t* record, int32_t size, Visit&& visit)
{
    if (record == nullptr || size < 1)
        return;
    LeReader buffer(record, static_cast<uint64_t>(size));
    if (!buffer.Has(0, file_record::kHeaderSize))
        return;
    const uint32_t inUse = buffer.U32(file_record::kBytesInUse);
    const uint32_t allocated = buffer.U32(file_record::kAllocatedSize);
    const LeReader used = buffer.Clip(inUse < allocated ? inUse : allocated);
    uint32_t length = 0;
    for (uint64_t offset = buffer.U16(file_record::kFirstAttribute); offset < used.Size(); offset += length) {
        uint32_t type = 0;
        if (!used.Get(offset + attr::kType, type) || type == kAttrEnd || !used.Get(offset + attr::kLength, length) ||
            length == 0 || !used.Has(offset, length))
            return;
        if (!visit(type, record + offset))
            return;
    }
}

inline ListingAttributes FindListingAttributes(const uint8_t* record, int32_t size)
{
    ListingAttributes found;
    WalkAttributes(record, size, [&](uint32_t type, const uint8_t* a) {
        const bool whole = IsAttributeInRecord(record, size, a);
        found.Take(type, a, whole, whole && IsNamed(AttributeView(record, size, a)));
        return true;
    });
    return found;
}

// The $FILE_NAME that names a record: the first, or the second when that one is the Win32 name; empty when the
// record holds none.
inline LeReader ChosenFileName(const uint8_t* record, int32_t size, const ListingAttributes& found)
{
    LeReader name = FileNameValue(AttributeView(record, size, found.fileName[0]));
    LeReader second = FileNameValue(AttributeView(record, size, found.fileName[1]));
    if (!name.Empty() && !second.Empty() && second.U8(file_name::kNamespace) == file_name::kNamespaceWin32)
        return second;
    return name;
}

inline LeReader ChosenFileName(const uint8_t* record, int32_t size)
{
    return ChosenFileName(record, size, FindListingAttributes(record, size));
}

}  // namespace ntfs
