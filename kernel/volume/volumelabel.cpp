/*
 * Reads a volume's label straight from its on-disk structures through an IVolumeIO, without
 * changing the volume. The two FAT entry points fetch a root directory sector by sector and hand
 * each piece to one shared entry scan, whose three-way result decides whether the next piece is
 * read. The NTFS one takes the record size from the MFT's first record, uses it to locate record
 * 3, validates that record and converts the name attribute to UTF-8. Each entry point clears the
 * label first and fills it only on success, so a false return leaves it empty.
 */
#include "kernel/volume/volumelabel.h"

#include <algorithm>
#include <cstring>

#include "contract/rawcontract.h"
#include "kernel/base/fatlayout.h"
#include "kernel/device/ideviceio.h"
#include "kernel/base/kbuffer.h"
#include "kernel/base/lereader.h"
#include "kernel/base/namehelpers.h"
#include "kernel/base/ntfslayout.h"
#include "kernel/base/ntfsrecord.h"
#include "platform/textconv.h"

namespace {

constexpr uint32_t kMinSectorSize = 32;      // one directory entry
constexpr uint32_t kMaxSectorSize = 65536;
constexpr uint32_t kDefaultRecordSize = 1024;
constexpr size_t kMaxLabelBytes = 511;
// A root directory area holds at most 65,535 entries.
constexpr uint64_t kMaxRootBytes = uint64_t{65535} * fat::dir_entry::kSize;

// The volume's bytes per sector (a power of two from 32 to 65536) and total sectors.
bool GetSectorGeometry(IVolumeIO* volume, uint32_t& bytesPerSector, uint64_t& totalSectors)
{
    if (volume == nullptr)
        return false;
    tagDeviceGeometry geometry;
    if (volume->GetGeometry(geometry) != 0)
        return false;
    uint32_t bps = geometry.u32BytesPerSector;
    // A power of two from 32 up is a multiple of the 32-byte directory entry, so no entry
    // straddles two sectors and each can be scanned alone. 512 & 511 is 0 and passes; 520 & 519 is
    // 512 and fails.
    if (bps < kMinSectorSize || bps > kMaxSectorSize || (bps & (bps - 1)) != 0)
        return false;
    bytesPerSector = bps;
    totalSectors = geometry.u64TotalSectors;
    return true;
}

// The MFT's record size as its record 0 gives it; the usual 1024 bytes when record 0 cannot be read or does not
// carry a plausible size.
uint32_t MftRecordSize(IVolumeIO* volume, uint64_t mftStart, uint32_t bytesPerSector)
{
    KBuffer sector;
    // One sector is enough for the header fields, and the full record length is not known yet. The
    // caller has already checked that mftStart lies inside the volume.
    if (sector.Alloc(bytesPerSector) == nullptr || volume->ReadSectors(mftStart, sector.GetBuffer(), 1) != 0)
        return kDefaultRecordSize;
    LeReader record(sector.GetBuffer(), bytesPerSector);
    const uint8_t* magic = record.Bytes(ntfs::multi_sector::kMagic, 4);
    uint32_t size = record.U32(ntfs::file_record::kAllocatedSize);
    if (magic == nullptr || std::memcmp(magic, "FILE", 4) != 0 || !ntfs::IsPlausibleRecordSize(size))
        return kDefaultRecordSize;
    return size;
}

// Cuts UTF-8 text to at most max bytes without splitting a character.
void CutUtf8(std::string& text, size_t max)
{
    if (text.size() <= max)
        return;
    // text[end] is the first byte to be dropped. While it is a continuation byte (10xxxxxx) the
    // cut would split a character, so it moves back to the lead byte, which goes too: with max 511
    // and a three-byte character at 510 to 512, the text ends at 510 bytes.
    size_t end = max;
    while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
}

}  // namespace

namespace {

// kEnd means the directory is over and later sectors hold nothing valid; kGoOn means this piece
// ran out and the next must be searched.
enum class LabelSearch { kFound, kEnd, kGoOn };

// Looks for the label among the directory entries of one piece of a root directory.
LabelSearch FindLabelEntry(const uint8_t* entries, uint64_t bytes, std::string& label)
{
    using namespace fat::dir_entry;
    LeReader directory(entries, bytes);
    for (uint64_t offset = 0; directory.Has(offset, kSize); offset += kSize) {
        const uint8_t* entry = directory.Bytes(offset, kSize);
        uint8_t first = entry[kName];
        uint8_t attributes = entry[kAttributes];
        // Long-name entries have the volume-label bit set as well, so they must be passed over
        // before that bit is tested, or a name fragment would be taken for the label.
        if (attributes == kAttrLongName || first == kDeleted)
            continue;
        if (first == kEndOfDirectory)
            return LabelSearch::kEnd;
        if ((attributes & kAttrVolumeLabel) != 0) {
            const char* name = reinterpret_cast<const char*>(entry + kName);
            // The name field carries no terminator when all 11 bytes are used, hence the bounded
            // length.
            label.assign(name, strnlen(name, kNameLength));
            TrimBlanks(label);
            return LabelSearch::kFound;
        }
    }
    return LabelSearch::kGoOn;
}

}  // namespace

bool GetFatVolumeLabel(IVolumeIO* volume, const std::vector<uint64_t>& sectors, std::string& label)
{
    label.clear();
    uint32_t bps;
    uint64_t total;
    if (!GetSectorGeometry(volume, bps, total))
        return false;
    KBuffer buffer;
    if (buffer.Alloc(bps) == nullptr)
        return false;
    for (uint64_t sector : sectors) {
        if (sector >= total || volume->ReadSectors(sector, buffer.GetBuffer(), 1) != 0)
            return false;
        const LabelSearch found = FindLabelEntry(buffer.GetBuffer(), bps, label);
        // An end marker stops the search with false here, without reading the remaining sectors.
        if (found != LabelSearch::kGoOn)
            return found == LabelSearch::kFound;
    }
    return false;
}

bool GetFatVolumeLabelInBytes(IVolumeIO* volume, uint64_t firstByte, uint64_t byteCount, std::string& label)
{
    label.clear();
    uint32_t bps;
    uint64_t total;
    if (!GetSectorGeometry(volume, bps, total) || byteCount > kMaxRootBytes)
        return false;
    KBuffer buffer;
    if (buffer.Alloc(bps) == nullptr)
        return false;
    // Sector by sector; the piece of each that the range covers, whole entries only.
    uint64_t at = firstByte - firstByte % fat::dir_entry::kSize;
    const uint64_t end = firstByte + byteCount;
    while (at < end) {
        const uint64_t sector = at / bps;
        const uint64_t inSector = at % bps;
        if (sector >= total || volume->ReadSectors(sector, buffer.GetBuffer(), 1) != 0)
            return false;
        // With 4096-byte sectors and a range from byte 5632, the first piece is the 2560 bytes
        // from offset 1536 of sector 1; after it, at stands on a sector boundary and whole sectors
        // follow until the end.
        const uint64_t piece = std::min<uint64_t>(bps - inSector, end - at);
        const LabelSearch found = FindLabelEntry(buffer.GetBuffer() + inSector, piece, label);
        if (found != LabelSearch::kGoOn)
            return found == LabelSearch::kFound;
        at += piece;
    }
    return false;
}

bool GetNtfsVolumeLabel(IVolumeIO* volume, uint64_t mftStart, std::string& label)
{
    label.clear();
    uint32_t bps;
    uint64_t total;
    if (!GetSectorGeometry(volume, bps, total) || mftStart >= total)
        return false;
    uint32_t recordSize = MftRecordSize(volume, mftStart, bps);

    // Record 3 may start inside a sector (small records on large sectors) or span several.
    uint64_t byteOffset = uint64_t{ntfs::kVolumeRecord} * recordSize;
    // Records 0 to 3 are taken to lie contiguously from mftStart. For 1024-byte records, 512-byte
    // sectors give mftStart + 6 and a count of 2; 4096-byte sectors give mftStart itself, offset
    // 3072 and a count of 1.
    uint64_t first = mftStart + byteOffset / bps;
    uint64_t inSector = byteOffset % bps;
    uint64_t count = (inSector + recordSize + bps - 1) / bps;
    // Testing first against total beforehand keeps the subtraction from wrapping.
    if (first >= total || count > total - first)
        return false;
    KBuffer buffer;
    if (buffer.Alloc(static_cast<uint32_t>(count * bps)) == nullptr ||
        volume->ReadSectors(first, buffer.GetBuffer(), static_cast<uint32_t>(count)) != 0)
        return false;
    uint8_t* record = buffer.GetBuffer() + inSector;
    auto size = static_cast<int32_t>(recordSize);
    if (!CheckFileRecord(record, size, false))
        return false;
    const uint8_t* attribute = FindAttribute(record, ntfs::kAttrVolumeName, 0, size);
    if (attribute == nullptr)
        return false;
    // FindAttribute has checked that the value lies inside the attribute and the record.
    LeReader a(attribute, static_cast<uint64_t>(record + size - attribute));
    uint32_t valueLength = a.U32(ntfs::attr::kValueLength);
    const uint8_t* value = a.Bytes(a.U16(ntfs::attr::kValueOffset), valueLength);
    if (value == nullptr)
        return false;
    // The attribute's length is in bytes, and a UTF-16 unit takes two.
    label = plat::Utf16LeToUtf8(value, valueLength / 2, true);
    CutUtf8(label, kMaxLabelBytes);
    return true;
}
