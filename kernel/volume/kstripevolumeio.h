// A striped dynamic volume: units of u32StripeSize sectors dealt round the members in column order.
#pragma once

#include <cstdint>

#include "kernel/volume/kspannedvolumeio.h"

// Where a read of a striped or RAID-5 volume starts and how much of it stays in that stripe unit.
struct tagStripePiece {
    uint32_t u32Member;         // position of the member (its column) holding the data
    uint64_t u64Row;            // member row
    uint64_t u64MemberSector;   // counted from the member extent's start
    uint32_t u32Count;          // sectors of this piece: up to the end of the stripe unit
};

// The piece at u64FirstSector of a read of u32Count sectors: data unit u lies on member u % u32Members in row
// u / u32DataPerRow (the member count for a striped volume, one less for RAID-5). u32StripeSize, u32Members and
// u32DataPerRow must be above 0.
tagStripePiece MapStripePiece(uint64_t u64FirstSector, uint32_t u32Count, uint32_t u32StripeSize,
                              uint32_t u32Members, uint32_t u32DataPerRow);

class KStripeVolumeIO : public KSpannedVolumeIO {
public:
    KStripeVolumeIO() = default;
    ~KStripeVolumeIO() override = default;

    // 1627 when the volume has no members or its stripe size is 0.
    uint32_t ReadSectors(uint64_t u64FirstSector, void* pBuffer, uint32_t u32Count) override;
};
