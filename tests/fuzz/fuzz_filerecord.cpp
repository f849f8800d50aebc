// Fuzzes the NTFS FILE-record helpers: CheckFileRecord, ApplyFixups, FindAttribute and IsAttributeInRecord.
//
// Input: one byte of options, then the record. The record is copied into a heap buffer of exactly its length so
// that the address sanitizer sees any read past it. Options: bit 0 checkOnly; bits 1-2 shorten the size handed to
// the helpers (by 0, 1, 511 or half), so sizes that cut the record are tried too; bits 3-7 pick an offset for a
// stray IsAttributeInRecord call. Beyond not crashing, what the helpers promise is checked: an attribute that
// FindAttribute hands out lies inside the size given, with its value or run list and its name inside it, and every
// byte of those is read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "kernel/base/lereader.h"
#include "kernel/base/ntfslayout.h"
#include "kernel/base/ntfsrecord.h"

namespace {

volatile uint8_t g_Sink;

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

void Touch(const uint8_t* p, uint64_t n)
{
    uint8_t x = 0;
    for (uint64_t i = 0; i < n; ++i)
        x ^= p[i];
    g_Sink = x;
}

// The promises of FindAttribute about the attribute it returned.
void CheckFound(const uint8_t* record, int32_t size, const uint8_t* a)
{
    Require(a > record && a < record + size);
    LeReader view(a, static_cast<uint64_t>(record + size - a));
    Require(view.Has(0, 8));
    uint32_t length = view.U32(ntfs::attr::kLength);
    Require(view.Has(0, length));
    Touch(a, length);
    LeReader attribute = view.Sub(0, length);
    bool nonResident = attribute.U8(ntfs::attr::kNonResident) != 0;
    Require(length >= (nonResident ? ntfs::attr::kNonResidentHeaderSize : ntfs::attr::kResidentHeaderSize));
    uint8_t nameLength = attribute.U8(ntfs::attr::kNameLength);
    if (nameLength != 0)
        Require(attribute.Has(attribute.U16(ntfs::attr::kNameOffset), 2 * uint64_t{nameLength}));
    if (nonResident) {
        Require(attribute.U16(ntfs::attr::kRunListOffset) < length);
    } else {
        uint16_t valueOffset = attribute.U16(ntfs::attr::kValueOffset);
        uint32_t valueLength = attribute.U32(ntfs::attr::kValueLength);
        Require(valueOffset != 0 && valueLength != 0 && attribute.Has(valueOffset, valueLength));
    }
    Require(IsAttributeInRecord(record, size, a));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    uint8_t options = data[0];
    size_t length = size - 1;
    std::unique_ptr<uint8_t[]> record(new uint8_t[length == 0 ? 1 : length]);
    if (length != 0)
        std::memcpy(record.get(), data + 1, length);

    int32_t given = static_cast<int32_t>(length);
    switch ((options >> 1) & 3) {
    case 1: given -= 1; break;
    case 2: given -= 511; break;
    case 3: given /= 2; break;
    default: break;
    }

    bool checkOnly = (options & 1) != 0;
    bool accepted = CheckFileRecord(record.get(), given, checkOnly);

    static const uint32_t kTypes[] = {ntfs::kAttrStandardInformation, ntfs::kAttrAttributeList, ntfs::kAttrFileName,
                                      ntfs::kAttrVolumeName, ntfs::kAttrData, ntfs::kAttrIndexRoot,
                                      ntfs::kAttrIndexAllocation};
    for (uint32_t type : kTypes) {
        for (int32_t n = 0; n < 3; ++n) {
            const uint8_t* a = FindAttribute(static_cast<const uint8_t*>(record.get()), type, n, given);
            if (a == nullptr)
                break;
            CheckFound(record.get(), given, a);
            // A record that passed the full check has whole $FILE_NAME values with their names inside.
            if (accepted && !checkOnly && type == ntfs::kAttrFileName) {
                LeReader view(a, static_cast<uint64_t>(record.get() + given - a));
                LeReader value = view.Sub(view.U16(ntfs::attr::kValueOffset), view.U32(ntfs::attr::kValueLength));
                Require(value.Has(0, ntfs::file_name::kName));
                Require(value.Has(ntfs::file_name::kName, 2 * uint64_t{value.U8(ntfs::file_name::kNameLength)}));
            }
        }
    }

    if (length != 0) {
        size_t stray = (size_t{options} >> 3) * 8 % length;
        if (IsAttributeInRecord(record.get(), given, record.get() + stray))
            CheckFound(record.get(), given, record.get() + stray);
    }

    // Fixups alone, on the bytes as they came.
    std::memcpy(record.get(), data + 1, length);
    ApplyFixups(record.get(), given);
    return 0;
}
