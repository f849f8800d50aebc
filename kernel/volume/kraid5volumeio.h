// A RAID-5 dynamic volume in the left-symmetric layout: data unit u lies on member u % N in member row
// u / (N - 1), and the parity of row r on member N - 1 - (r % N). A unit whose member is missing or fails is
// rebuilt from the parity and the other members.
#pragma once

#include <cstdint>

#include "kernel/volume/kstripevolumeio.h"

// A piece of a RAID-5 read, with the member that holds the parity of its row.
struct tagRaid5Piece : tagStripePiece {
    uint32_t u32Parity;
};

// The piece at u64FirstSector of a read of u32Count sectors; u32StripeSize must be above 0 and u32Members at
// least 2.
tagRaid5Piece MapRaid5Piece(uint64_t u64FirstSector, uint32_t u32Count, uint32_t u32StripeSize,
                            uint32_t u32Members);

class KRaid5VolumeIO : public KSpannedVolumeIO {
public:
    KRaid5VolumeIO() = default;
    ~KRaid5VolumeIO() override = default;

    // 1627 when the volume has fewer than two members or its stripe size is 0; 8 when the rebuild buffer cannot
    // be had.
    uint32_t ReadSectors(uint64_t u64FirstSector, void* pBuffer, uint32_t u32Count) override;
    // True when at least two members, and all members but one at most, answer their geometry.
    bool Open(const tagVolumeInfo& info, uint32_t u32Index) override;

private:
    uint32_t Rebuild(const tagRaid5Piece& piece, uint8_t* pOut, uint8_t* pScratch, uint32_t u32ScratchSectors);
};
