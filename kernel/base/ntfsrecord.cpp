#include "kernel/base/ntfsrecord.h"

#include <algorithm>
#include <cstring>

#include "kernel/base/debugtrace.h"
#include "kernel/base/lereader.h"
#include "kernel/base/ntfslayout.h"

using namespace ntfs;

namespace {

// The record's bytes that attributes may occupy: the bytes in use, cut to the allocated size and the buffer.
// Empty when the buffer cannot hold the header.
LeReader UsedBytes(const uint8_t* record, int32_t size)
{
    if (record == nullptr || size < 1)
        return {};
    LeReader buffer(record, static_cast<uint64_t>(size));
    if (!buffer.Has(0, file_record::kHeaderSize))
        return {};
    uint64_t used = std::min<uint64_t>(buffer.U32(file_record::kBytesInUse), buffer.U32(file_record::kAllocatedSize));
    return buffer.Clip(used);
}

// The fixed fields of one attribute header.
struct AttrHeader {
    uint32_t type = 0;
    uint32_t length = 0;
    bool nonResident = false;
    uint8_t nameLength = 0;
    uint16_t nameOffset = 0;
    uint32_t valueLength = 0;     // resident only
    uint16_t valueOffset = 0;     // resident only
    uint16_t runListOffset = 0;   // non-resident only
};

enum class Step { kAttribute, kEnd, kBroken };

// The attribute at offset of the used bytes. kEnd: the list ends here (the used bytes end, the end marker, or a
// length of 0). kBroken: the type and length fields, or the attribute's length, do not fit in the used bytes.
Step ReadAttribute(const LeReader& used, uint64_t offset, AttrHeader& h)
{
    if (offset >= used.Size())
        return Step::kEnd;
    if (!used.Get(offset + attr::kType, h.type))
        return Step::kBroken;
    if (h.type == kAttrEnd)
        return Step::kEnd;
    if (!used.Get(offset + attr::kLength, h.length))
        return Step::kBroken;
    if (h.length == 0)
        return Step::kEnd;
    if (!used.Has(offset, h.length))
        return Step::kBroken;
    LeReader a = used.Sub(offset, h.length);
    h.nonResident = a.U8(attr::kNonResident) != 0;
    h.nameLength = a.U8(attr::kNameLength);
    h.nameOffset = a.U16(attr::kNameOffset);
    h.valueLength = h.nonResident ? 0 : a.U32(attr::kValueLength);
    h.valueOffset = h.nonResident ? 0 : a.U16(attr::kValueOffset);
    h.runListOffset = h.nonResident ? a.U16(attr::kRunListOffset) : 0;
    return Step::kAttribute;
}

// The header is as long as its form needs, and its name, value or the start of its run list lie inside it.
bool AttributeIsWhole(const AttrHeader& h)
{
    uint64_t header = h.nonResident ? attr::kNonResidentHeaderSize : attr::kResidentHeaderSize;
    if (h.length < header)
        return false;
    if (h.nameLength != 0 && uint64_t{h.nameOffset} + 2 * uint64_t{h.nameLength} > h.length)
        return false;
    if (h.nonResident)
        return h.runListOffset < h.length;
    return uint64_t{h.valueOffset} + h.valueLength <= h.length;
}

// A $FILE_NAME value holds its whole name, and the name (up to a 0 unit) has no "/": no name space allows it.
// The characters that only the Win32 space forbids (" * : < > ? \ |) are written by other systems and kept.
bool FileNameIsSound(const LeReader& value)
{
    if (!value.Has(0, file_name::kName))
        return false;
    uint64_t units = value.U8(file_name::kNameLength);
    LeReader name = value.Sub(file_name::kName, 2 * units);
    if (name.Size() != 2 * units)
        return false;
    for (uint64_t i = 0; i < units; ++i) {
        uint16_t unit = name.U16(2 * i);
        if (unit == 0)
            break;
        if (unit == '/')
            return false;
    }
    return true;
}

// The mapping pairs end with a 0 byte inside the attribute, and no field is wider than 4 bytes.
bool RunListIsSound(const LeReader& runs)
{
    uint64_t walked = 0;
    for (;;) {
        uint8_t header;
        if (!runs.Get(walked, header))
            return false;
        if (header == 0)
            return true;
        uint32_t offsetWidth = header >> 4;
        uint32_t lengthWidth = header & 0x0F;
        if (offsetWidth > run::kMaxFieldWidth || lengthWidth > run::kMaxFieldWidth)
            return false;
        walked += 1 + offsetWidth + lengthWidth;
        if (walked >= runs.Size())
            return false;
    }
}

bool AttributeIsSound(const LeReader& used, uint64_t offset, const AttrHeader& h)
{
    if (!AttributeIsWhole(h))
        return false;
    LeReader a = used.Sub(offset, h.length);
    if (h.type == kAttrFileName)
        return !h.nonResident && FileNameIsSound(a.Sub(h.valueOffset, h.valueLength));
    if (h.type == kAttrData && h.nonResident)
        return RunListIsSound(a.Sub(h.runListOffset, h.length - h.runListOffset));
    return true;
}

}  // namespace

bool ApplyFixups(uint8_t* record, int32_t size)
{
    if (record == nullptr || size < 1)
        return false;
    LeReader r(record, static_cast<uint64_t>(size));
    uint16_t usaOffset, usaCount;
    if (!r.Get(multi_sector::kUsaOffset, usaOffset) || !r.Get(multi_sector::kUsaCount, usaCount) || usaCount == 0)
        return false;
    uint64_t strides = usaCount - 1u;
    if (strides * kFixupStride > static_cast<uint64_t>(size))
        return false;
    // The array must lie in the buffer and before the first stride's fixup word, which it would otherwise overwrite.
    uint64_t usaEnd = uint64_t{usaOffset} + 2 * uint64_t{usaCount};
    if (!r.Has(0, usaEnd) || usaEnd > kFixupStride - 2)
        return false;
    for (uint64_t i = 0; i < strides; ++i) {
        uint8_t* word = record + i * kFixupStride + kFixupStride - 2;
        std::memcpy(word, record + usaOffset + 2 * (i + 1), 2);
    }
    return true;
}

void ntfs::ListingAttributes::Take(uint32_t type, const uint8_t* attribute, bool whole, bool named)
{
    const uint8_t* a = whole ? attribute : nullptr;
    if (type == kAttrFileName && m_names < 2) {
        fileName[m_names++] = a;
    } else if (type == kAttrStandardInformation && !m_info) {
        m_info = true;
        standardInformation = a;
    } else if (type == kAttrAttributeList && !m_list) {
        m_list = true;
        attributeList = a;
    } else if (type == kAttrData && !m_dataDone) {
        // As a search of the first five: one that is not whole, or the fifth, ends it.
        m_dataDone = a == nullptr || ++m_datas == kMaxDataAttributes;
        if (a != nullptr && !named) {
            unnamedData = a;
            m_dataDone = true;
        }
    }
}

namespace {

bool CheckRecord(uint8_t* record, int32_t nBufferSize, bool checkOnly, ListingAttributes* listing)
{
    if (record == nullptr || nBufferSize < 1)
        return false;
    LeReader buffer(record, static_cast<uint64_t>(nBufferSize));
    const uint8_t* magic = buffer.Bytes(multi_sector::kMagic, 4);
    if (magic == nullptr || std::memcmp(magic, "FILE", 4) != 0 || !buffer.Has(0, file_record::kHeaderSize))
        return false;
    uint16_t usaOffset = buffer.U16(multi_sector::kUsaOffset);
    uint16_t usaCount = buffer.U16(multi_sector::kUsaCount);
    uint32_t allocated = buffer.U32(file_record::kAllocatedSize);
    uint32_t bytesInUse = buffer.U32(file_record::kBytesInUse);
    if (usaCount > file_record::kMaxUsaCount || !IsPlausibleRecordSize(allocated))
        return false;
    if (bytesInUse > allocated)
        return false;
    if (usaCount == 0 || usaCount - 1u != ((allocated / kFixupStride) & 0xFFFF) ||
        usaOffset < file_record::kMinUsaOffset || usaOffset > file_record::kMaxUsaOffset)
        return false;
    // The array itself must be in the buffer (it always lies inside the record: it ends before offset 290).
    if (!buffer.Has(usaOffset, 2 * uint64_t{usaCount}))
        return false;

    uint16_t sequence = buffer.U16(usaOffset);
    uint64_t strides = std::min<uint64_t>(usaCount - 1u, static_cast<uint64_t>(nBufferSize) / kFixupStride);
    for (uint64_t i = 0; i < strides; ++i) {
        uint16_t found = buffer.U16(i * kFixupStride + kFixupStride - 2);
        if (found != sequence) {
            DebugTrace("Fixup is %x, but should be %x\n", found, sequence);
            return false;
        }
    }
    if (checkOnly) {
        if (static_cast<uint64_t>(nBufferSize) < allocated)
            DebugTrace("CheckOnly=>CheckFileSize:nBufferSize<pFileRecord->u32AllocatedSizeOftheFileRecord\n");
        return true;
    }
    if (static_cast<uint64_t>(nBufferSize) < allocated) {
        DebugTrace("CheckFileSize:nBufferSize<pFileRecord->u32AllocatedSizeOftheFileRecord\nnBufferSize=%d,"
                   "u32AllocatedSize=%d",
                   nBufferSize, static_cast<int32_t>(allocated));
        return false;
    }
    if (!ApplyFixups(record, nBufferSize))
        return false;

    LeReader used = buffer.Clip(bytesInUse);
    AttrHeader h;
    // Gathered in the caller's own, emptied again when the record is refused: a copy per record would cost
    // about as much as the walk.
    if (listing != nullptr)
        *listing = ListingAttributes();
    for (uint64_t offset = buffer.U16(file_record::kFirstAttribute);; offset += h.length) {
        Step step = ReadAttribute(used, offset, h);
        if (step == Step::kEnd)
            break;
        if (step == Step::kBroken || !AttributeIsSound(used, offset, h)) {
            if (listing != nullptr)
                *listing = ListingAttributes();
            return false;
        }
        // Sound, hence whole; IsAttributeInRecord also wants it after the record's first byte and, when
        // resident, a value offset and length.
        if (listing != nullptr) {
            const bool whole = offset != 0 && (h.nonResident || (h.valueOffset != 0 && h.valueLength != 0));
            listing->Take(h.type, record + offset, whole, h.nameLength != 0);
        }
    }
    return true;
}

}  // namespace

bool CheckFileRecord(uint8_t* record, int32_t nBufferSize, bool checkOnly)
{
    return CheckRecord(record, nBufferSize, checkOnly, nullptr);
}

bool CheckFileRecord(uint8_t* record, int32_t nBufferSize, ListingAttributes& found)
{
    return CheckRecord(record, nBufferSize, false, &found);
}

const uint8_t* FindAttribute(const uint8_t* record, uint32_t type, int32_t n, int32_t size)
{
    LeReader used = UsedBytes(record, size);
    if (used.Empty())
        return nullptr;
    int32_t count = 0;
    AttrHeader h;
    uint64_t first = LeReader(record, static_cast<uint64_t>(size)).U16(file_record::kFirstAttribute);
    for (uint64_t offset = first;; offset += h.length) {
        if (ReadAttribute(used, offset, h) != Step::kAttribute)
            return nullptr;
        if (h.type == type) {
            if (count == n) {
                const uint8_t* found = record + offset;
                return IsAttributeInRecord(record, size, found) ? found : nullptr;
            }
            ++count;
        }
    }
}

uint8_t* FindAttribute(uint8_t* record, uint32_t type, int32_t n, int32_t size)
{
    return const_cast<uint8_t*>(FindAttribute(static_cast<const uint8_t*>(record), type, n, size));
}

bool IsAttributeInRecord(const uint8_t* record, int32_t size, const uint8_t* attribute)
{
    if (attribute == nullptr)
        return false;
    LeReader used = UsedBytes(record, size);
    auto start = reinterpret_cast<uintptr_t>(record);
    auto at = reinterpret_cast<uintptr_t>(attribute);
    if (used.Empty() || at <= start || at - start >= used.Size())
        return false;
    uint64_t offset = at - start;
    AttrHeader h;
    if (ReadAttribute(used, offset, h) != Step::kAttribute || !AttributeIsWhole(h))
        return false;
    if (h.nonResident)
        return true;
    return h.valueOffset != 0 && h.valueLength != 0;
}
