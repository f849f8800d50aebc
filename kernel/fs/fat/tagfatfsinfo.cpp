/*
 * Converts the two scan records to and from fixed little-endian bytes; each Encode and Decode pair
 * must keep the same offsets, and neither checks that the caller's buffer holds kSize bytes.
 */
#include "kernel/fs/fat/tagfatfsinfo.h"

#include "kernel/base/lebytes.h"

void tagFatFsInfo::Encode(uint8_t* pOut) const
{
    // Has to run first: the root-directory sector written next starts at byte 164 and replaces the
    // last byte of the public part.
    Common.Encode(pOut);
    PutLE64(pOut + kOffRootDirSector, u64RootDirSector);
    PutLE32(pOut + kOffRootDirSectors, u32RootDirSectors);
    PutLE32(pOut + kOffFatSectors, u32FatSectors);
    PutLE64(pOut + kOffFirstFatSector, u64FirstFatSector);
    PutLE64(pOut + kOffSecondFatSector, u64SecondFatSector);
    PutLE64(pOut + kOffDataStart, u64DataStart);
    PutLE32(pOut + kOffRootSubfolders, u32RootSubfolders);
    PutLE32(pOut + kOffHighestClusterEnd, u32HighestClusterEnd);
}

tagFatFsInfo tagFatFsInfo::Decode(const uint8_t* pIn)
{
    tagFatFsInfo info;
    info.Common = tagFsInfo::Decode(pIn);
    info.u64RootDirSector = GetLE64(pIn + kOffRootDirSector);
    info.u32RootDirSectors = GetLE32(pIn + kOffRootDirSectors);
    info.u32FatSectors = GetLE32(pIn + kOffFatSectors);
    info.u64FirstFatSector = GetLE64(pIn + kOffFirstFatSector);
    info.u64SecondFatSector = GetLE64(pIn + kOffSecondFatSector);
    info.u64DataStart = GetLE64(pIn + kOffDataStart);
    info.u32RootSubfolders = GetLE32(pIn + kOffRootSubfolders);
    info.u32HighestClusterEnd = GetLE32(pIn + kOffHighestClusterEnd);
    return info;
}

tagFsInfo tagFatFsInfo::Public() const
{
    // The round trip makes the overlap visible: a root-directory sector of 0x1234 gives a last
    // public byte of 0x34, whatever Common held there.
    uint8_t bytes[kSize];
    Encode(bytes);
    return tagFsInfo::Decode(bytes);
}

void tagFatDirHit::Encode(uint8_t* pOut) const
{
    pOut[0] = u8IsDotStart;
    // Sector 0x100000005 is stored as 5, and Decode cannot restore the high half.
    PutLE32(pOut + 1, static_cast<uint32_t>(u64Sector));
    PutLE32(pOut + 5, u32Cluster);
}

tagFatDirHit tagFatDirHit::Decode(const uint8_t* pIn)
{
    tagFatDirHit hit;
    hit.u8IsDotStart = pIn[0];
    hit.u64Sector = GetLE32(pIn + 1);
    hit.u32Cluster = GetLE32(pIn + 5);
    return hit;
}

