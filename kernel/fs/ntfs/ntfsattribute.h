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

// A record or index-block size field of the boot sector in sectors: a non-negative low byte counts clusters (the
// whole field), a negative one b gives 2 to the power -b bytes. 0 when the size is not 512 to 4096 bytes.
inline uint32_t BootSizeInSectors(uint32_t field, uint32_t sectorsPerCluster, uint32_t bytesPerSector)
{
    auto low = static_cast<int8_t>(field & 0xFF);
    uint64_t bytes;
    if (low >= 0)
        bytes = uint64_t{field} * sectorsPerCluster * bytesPerSector;
    else if (-low >= 9 && -low <= 12)
        bytes = uint64_t{1} << -low;
    else
        return 0;
    if (bytesPerSector == 0 || !IsPlausibleRecordSize(bytes) || bytes % bytesPerSector != 0)
        return 0;
    return static_cast<uint32_t>(bytes / bytesPerSector);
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

// The $FILE_NAME that names a record: the first, or the second when that one is the Win32 name; empty when the
// record holds none.
inline LeReader ChosenFileName(const uint8_t* record, int32_t size)
{
    LeReader name = FileNameValue(AttributeView(record, size, FindAttribute(record, kAttrFileName, 0, size)));
    LeReader second = FileNameValue(AttributeView(record, size, FindAttribute(record, kAttrFileName, 1, size)));
    if (!name.Empty() && !second.Empty() && second.U8(file_name::kNamespace) == file_name::kNamespaceWin32)
        return second;
    return name;
}

}  // namespace ntfs
