/*
 * Converts a candidate record to and from its packed bytes field by field, so that struct padding
 * and the machine's byte order never reach the file. Encode and Decode mirror each other and must
 * change together.
 */
#include "kernel/fs/tagfsinfo.h"

#include <cstring>

#include "kernel/base/kstoragestream.h"
#include "kernel/base/lebytes.h"

void tagFsInfo::Encode(uint8_t* pOut) const
{
    PutLE16(pOut + kOffRecordSize, u16RecordSize);
    PutLE32(pOut + kOffFsCode, static_cast<uint32_t>(nFsCode));
    PutLE16(pOut + kOffSectorsPerCluster, u16SectorsPerCluster);
    PutLE64(pOut + kOffFirstSector, u64FirstSector);
    PutLE64(pOut + kOffSectorCount, u64SectorCount);
    std::memcpy(pOut + kOffLabel, szLabel, kLabelSize);
    PutLE32(pOut + kOffFilesMatched, u32FilesMatched);
    PutLE32(pOut + kOffFoldersMatched, u32FoldersMatched);
    PutLE32(pOut + kOffScore, u32Score);
    pOut[kOffReaderByte] = u8ReaderByte;
}

tagFsInfo tagFsInfo::Decode(const uint8_t* pIn)
{
    tagFsInfo info;
    info.u16RecordSize = GetLE16(pIn + kOffRecordSize);
    // The cast undoes the one in Encode, so a negative code survives the trip.
    info.nFsCode = static_cast<int32_t>(GetLE32(pIn + kOffFsCode));
    info.u16SectorsPerCluster = GetLE16(pIn + kOffSectorsPerCluster);
    info.u64FirstSector = GetLE64(pIn + kOffFirstSector);
    info.u64SectorCount = GetLE64(pIn + kOffSectorCount);
    std::memcpy(info.szLabel, pIn + kOffLabel, kLabelSize);
    // A label without a zero in its 128 bytes loses its last byte.
    info.szLabel[kLabelSize - 1] = 0;
    info.u32FilesMatched = GetLE32(pIn + kOffFilesMatched);
    info.u32FoldersMatched = GetLE32(pIn + kOffFoldersMatched);
    info.u32Score = GetLE32(pIn + kOffScore);
    info.u8ReaderByte = pIn[kOffReaderByte];
    return info;
}

bool tagFsInfo::Write(KStorageWriter& writer) const
{
    // Needs no clearing: the fields Encode writes cover bytes 0 to 164 without a gap.
    uint8_t bytes[kSize];
    Encode(bytes);
    return writer.Bytes(bytes, kSize);
}

bool tagFsInfo::Read(KStorageReader& reader)
{
    uint8_t bytes[kSize];
    // Decoding waits for a full read, so a failed one leaves the record unchanged.
    if (!reader.Bytes(bytes, kSize))
        return false;
    *this = Decode(bytes);
    return true;
}
