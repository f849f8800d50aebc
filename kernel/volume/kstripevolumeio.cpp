/*
 * Reads a striped volume by cutting the request at stripe unit boundaries and sending each piece
 * to its member, with placement arithmetic that also takes a separate data-per-row count for
 * RAID-5.
 */
#include "kernel/volume/kstripevolumeio.h"

#include <algorithm>

#include "platform/win32error.h"

tagStripePiece MapStripePiece(uint64_t u64FirstSector, uint32_t u32Count, uint32_t u32StripeSize,
                              uint32_t u32Members, uint32_t u32DataPerRow)
{
    // With 3 members, 128-sector stripes and a striped volume, 100 sectors from 1000 start at
    // offset 104 of unit 7: member 1, row 2, member sector 360, and 24 sectors before the next
    // unit.
    uint64_t unit = u64FirstSector / u32StripeSize;
    uint64_t offset = u64FirstSector % u32StripeSize;
    tagStripePiece piece;
    piece.u32Member = static_cast<uint32_t>(unit % u32Members);
    piece.u64Row = unit / u32DataPerRow;
    // row x stripe <= unit x stripe <= first sector: no overflow.
    piece.u64MemberSector = piece.u64Row * u32StripeSize + offset;
    piece.u32Count = static_cast<uint32_t>(std::min<uint64_t>(u32StripeSize - offset, u32Count));
    return piece;
}

uint32_t KStripeVolumeIO::ReadSectors(uint64_t u64FirstSector, void* pBuffer, uint32_t u32Count)
{
    uint32_t stripe = m_VolumeInfo.u32StripeSize;
    if (!HasAllMembers() || stripe == 0)
        return win32::kFunctionFailed;
    auto members = static_cast<uint32_t>(m_Devices.size());
    auto* pOut = static_cast<uint8_t*>(pBuffer);
    while (u32Count > 0) {
        tagStripePiece piece = MapStripePiece(u64FirstSector, u32Count, stripe, members, members);
        uint32_t code = ReadMember(piece.u32Member, piece.u64MemberSector, pOut, piece.u32Count);
        // No other member holds this data, so the first failure ends the read; earlier pieces stay
        // in the buffer.
        if (code != win32::kSuccess)
            return code;
        AdvancePiece(pOut, u64FirstSector, u32Count, piece.u32Count);
    }
    return win32::kSuccess;
}
