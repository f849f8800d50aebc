/*
 * Saves and restores a candidate partition as a fixed block of little-endian fields followed by
 * its run list. Write and Read share the same offsets, and the two run functions the same 16-byte
 * layout, so each pair must change together.
 */
#include "kernel/fs/ntfs/tagntfsfsinfo.h"

#include "kernel/base/kstoragestream.h"
#include "kernel/base/lebytes.h"

bool tagNtfsFsInfo::Write(KStorageWriter& writer) const
{
    // Zeroed first, so a byte that no field covers is saved as 0.
    uint8_t bytes[kSavedFixedSize] = {};
    Encode(bytes);
    bytes[kOffFromMftRecord] = u8FromMftRecord;
    PutLE64(bytes + kOffMftSector, u64MftSector);
    PutLE64(bytes + kOffMftMirrSector, u64MftMirrSector);
    PutLE64(bytes + kOffHighestCluster, u64HighestCluster);
    PutLE16(bytes + kOffSectorsPerRecord, u16SectorsPerRecord);
    PutLE16(bytes + kOffSectorsPerIndex, u16SectorsPerIndex);
    return writer.Bytes(bytes, kSavedFixedSize) && WriteStreamRuns(writer, Runs);
}

bool tagNtfsFsInfo::Read(KStorageReader& reader)
{
    uint8_t bytes[kSavedFixedSize];
    if (!reader.Bytes(bytes, kSavedFixedSize))
        return false;
    static_cast<tagFsInfo&>(*this) = tagFsInfo::Decode(bytes);
    u8FromMftRecord = bytes[kOffFromMftRecord];
    u64MftSector = GetLE64(bytes + kOffMftSector);
    u64MftMirrSector = GetLE64(bytes + kOffMftMirrSector);
    u64HighestCluster = GetLE64(bytes + kOffHighestCluster);
    u16SectorsPerRecord = GetLE16(bytes + kOffSectorsPerRecord);
    u16SectorsPerIndex = GetLE16(bytes + kOffSectorsPerIndex);
    // ReadStreamRuns appends, so runs held from before would otherwise stay in front of the new
    // ones.
    Runs.clear();
    return ReadStreamRuns(reader, Runs);
}

bool WriteStreamRuns(KStorageWriter& writer, const StreamVector& runs)
{
    writer.U32(static_cast<uint32_t>(runs.size()));
    for (const tagStreamBlock& run : runs) {
        writer.U64(run.u64FirstSector);
        writer.U32(run.u32SectorCount);
        writer.U32(0);
    }
    // The results of the single writes above are ignored; this check answers for them.
    return writer.Ok();
}

bool ReadStreamRuns(KStorageReader& reader, StreamVector& runs)
{
    uint32_t count = 0;
    if (!reader.U32(count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        tagStreamBlock run;
        // The reserved word is read to reach the next run, then its saved value is dropped.
        if (!reader.U64(run.u64FirstSector) || !reader.U32(run.u32SectorCount) || !reader.U32(run.u32Reserved))
            return false;
        run.u32Reserved = 0;
        runs.push_back(run);
    }
    return true;
}
