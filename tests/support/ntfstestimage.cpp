/*
 * Reads the NTFS boot sector of an image to find the MFT and its record size, then parses record 0
 * to learn how many records lie contiguously in the first run. Open must succeed before Record is
 * called, since Record computes positions from the fields that Open fills and copies from its
 * volume.
 */
#include "ntfstestimage.h"

#include <cstring>

#include "kernel/base/lereader.h"
#include "kernel/base/ntfslayout.h"

namespace testsupport {

bool NtfsTestImage::Open(const std::string& path, std::string& why)
{
    std::unique_ptr<FakeVolumeIO> whole = FakeVolumeIO::FromFile(path, 512);
    if (!whole) {
        why = "cannot read " + path;
        return false;
    }
    LeReader boot(whole->Bytes().data(), whole->Bytes().size());
    const uint8_t* oem = boot.Bytes(ntfs::boot::kOemName, 8);
    if (oem == nullptr || std::memcmp(oem, "NTFS    ", 8) != 0) {
        why = path + " is not NTFS";
        return false;
    }
    bytesPerSector = boot.U16(ntfs::boot::kBytesPerSector);
    sectorsPerCluster = boot.U8(ntfs::boot::kSectorsPerCluster);
    auto perRecord = static_cast<int8_t>(boot.U8(ntfs::boot::kClustersPerRecord));
    // A negative value is a power of two in bytes: -10 gives 1 << 10 = 1024. Otherwise it counts
    // clusters: 1 with 8 sectors of 512 bytes gives 4096.
    recordSize = perRecord >= 0 ? perRecord * sectorsPerCluster * bytesPerSector : 1u << -perRecord;
    mftSector = boot.U64(ntfs::boot::kMftCluster) * sectorsPerCluster;
    mftMirrSector = boot.U64(ntfs::boot::kMftMirrCluster) * sectorsPerCluster;
    // The bytes move out of whole here, so the image is not held twice; Record below needs this
    // volume and the sizes set above.
    volume = std::make_unique<FakeVolumeIO>(std::move(whole->Bytes()), bytesPerSector);

    // The first run of record 0's unnamed $DATA: header byte, then the length field.
    std::vector<uint8_t> mft = Record(0);
    LeReader record(mft.data(), mft.size());
    uint64_t offset = record.U16(ntfs::file_record::kFirstAttribute);
    // Each attribute's length leads to the next one; a zero length ends the walk, which would
    // otherwise stay in place forever.
    while (record.Has(offset, 8) && record.U32(offset) != ntfs::kAttrData && record.U32(offset + 4) != 0)
        offset += record.U32(offset + 4);
    if (record.U32(offset) != ntfs::kAttrData) {
        why = path + ": no $DATA in record 0";
        return false;
    }
    LeCursor runs(record, offset + record.U16(offset + ntfs::attr::kRunListOffset));
    uint8_t header = runs.U8();
    // The header's low four bits give the size of the length field. For header 0x31 and length
    // byte 0x40, that is 64 clusters; at 4096 bytes each they hold 256 records of 1024 bytes.
    uint64_t clusters = runs.UInt(header & 0x0F);
    recordsInFirstRun = static_cast<uint32_t>(clusters * sectorsPerCluster * bytesPerSector / recordSize);
    return runs.Ok() && recordSize != 0;
}

std::vector<uint8_t> NtfsTestImage::Record(uint32_t r) const
{
    uint64_t at = mftSector * bytesPerSector + uint64_t{r} * recordSize;
    const std::vector<uint8_t>& bytes = volume->Bytes();
    // A record reaching past the end of the image comes back empty instead of shortened.
    if (at + recordSize > bytes.size())
        return {};
    return std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + recordSize);
}

}  // namespace testsupport
