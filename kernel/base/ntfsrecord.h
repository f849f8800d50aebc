// Validation, update-sequence fixups and attribute search of NTFS FILE records.
//
// A record comes from a damaged disk as often as not: nothing here reads outside the buffer given, nor outside the
// record's bytes in use and allocated size. Sizes are the caller's buffer sizes in bytes; a size below 1 is
// refused.
#pragma once

#include <cstdint>

// Checks a FILE record of nBufferSize bytes: the "FILE" magic; an allocated size of 512 to 4096 bytes (a whole
// number of 512-byte strides) that holds the bytes in use; an update sequence array between offsets 42 and 256
// with one word per stride, inside the buffer; and the update sequence number at the end of every stride that the
// buffer holds. With checkOnly the check ends there and accepts a buffer shorter than the record. Otherwise the
// buffer must hold the whole record; the fixups are applied and every attribute up to the end marker must lie
// inside the bytes in use with its name and value (or run list), a $FILE_NAME must be resident and its name free
// of " * / : < > ? \ |, and the run list of a non-resident $DATA must end inside the attribute with fields of at
// most 4 bytes. Rejections that concern the fixups or the buffer size are written to the trace.
bool CheckFileRecord(uint8_t* record, int32_t nBufferSize, bool checkOnly);

namespace ntfs {

// The number of $DATA attributes among which the unnamed one is looked for (it sorts first).
constexpr int32_t kMaxDataAttributes = 5;

// The attributes of a record that listing it needs, gathered in one walk: each as FindAttribute gives it (the
// n-th of its type, null when that one does not lie whole in the record).
struct ListingAttributes {
    const uint8_t* fileName[2] = {nullptr, nullptr};  // the first two $FILE_NAME
    const uint8_t* standardInformation = nullptr;      // the first $STANDARD_INFORMATION
    const uint8_t* attributeList = nullptr;            // the first $ATTRIBUTE_LIST
    const uint8_t* unnamedData = nullptr;              // the first unnamed $DATA among the first five $DATA

    // The walk's next attribute: whole as IsAttributeInRecord judges it, named when its name length is not 0.
    void Take(uint32_t type, const uint8_t* attribute, bool whole, bool named);

private:
    int32_t m_names = 0;
    int32_t m_datas = 0;
    bool m_info = false;
    bool m_list = false;
    bool m_dataDone = false;
};

}  // namespace ntfs

// CheckFileRecord of a whole record (checkOnly false) that also gathers, from the same walk, the attributes that
// listing it needs; found holds them only when the record is accepted (when its walk refuses it, found is left
// empty; when an earlier check does, as it was).
bool CheckFileRecord(uint8_t* record, int32_t nBufferSize, ntfs::ListingAttributes& found);

// Puts back the words that the update sequence protection replaced: the last word of each 512-byte stride i,
// for i below the array's count - 1, becomes word i + 1 of the array. False, and nothing written, when the
// strides do not fit in size or the array does not lie inside the buffer and the first stride (before its fixup
// word). Works for FILE and INDX records alike (it reads only the array's offset and count).
bool ApplyFixups(uint8_t* record, int32_t size);

// The n-th (from 0) attribute of that type in the record, or null. The walk stops at the end marker, at an
// attribute of length 0, and at the end of the record's bytes in use, allocated size and buffer, whichever comes
// first; the attribute found is returned only when IsAttributeInRecord accepts it.
uint8_t* FindAttribute(uint8_t* record, uint32_t type, int32_t n, int32_t size);
const uint8_t* FindAttribute(const uint8_t* record, uint32_t type, int32_t n, int32_t size);

// The attribute lies inside the record (after its first byte, within its bytes in use, allocated size and the
// buffer), with a header as long as its form needs (24 bytes resident, 64 non-resident) and its name inside it.
// A resident attribute also needs a non-zero value offset and value length, and its value inside it; a
// non-resident one a run list that starts inside it.
bool IsAttributeInRecord(const uint8_t* record, int32_t size, const uint8_t* attribute);
