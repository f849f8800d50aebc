/*
 * Reads a RAID-5 volume one stripe unit at a time and makes good a failed member read from the
 * rest of its row. ReadSectors has MapRaid5Piece place the next piece, reads it straight into the
 * caller's buffer and turns to Rebuild when that read fails. Open must come first, as it fills the
 * inherited device list and volume description that the reads work from.
 */
#include "kernel/volume/kraid5volumeio.h"

#include <algorithm>

#include "kernel/base/kbuffer.h"
#include "platform/win32error.h"

namespace {
// The rebuild buffer holds at most this many sectors (1 MiB); a longer piece is rebuilt in parts.
constexpr uint32_t kMaxScratchSectors = 2048;
}  // namespace

// With 4 members and 128-sector stripes, sector 1000 is offset 104 of unit 7: member 7 % 4 = 3,
// row 7 / 3 = 2, member sector 2 x 128 + 104 = 360, parity on member 3 - 2 % 4 = 1.
tagRaid5Piece MapRaid5Piece(uint64_t u64FirstSector, uint32_t u32Count, uint32_t u32StripeSize,
                            uint32_t u32Members)
{
    tagRaid5Piece piece;
    static_cast<tagStripePiece&>(piece) =
        MapStripePiece(u64FirstSector, u32Count, u32StripeSize, u32Members, u32Members - 1);
    piece.u32Parity = u32Members - 1 - static_cast<uint32_t>(piece.u64Row % u32Members);
    return piece;
}

uint32_t KRaid5VolumeIO::Rebuild(const tagRaid5Piece& piece, uint8_t* pOut, uint8_t* pScratch,
                                 uint32_t u32ScratchSectors)
{
    for (uint32_t done = 0; done < piece.u32Count;) {
        uint32_t n = std::min(piece.u32Count - done, u32ScratchSectors);
        uint64_t sector = piece.u64MemberSector + done;
        uint8_t* pDest = pOut + static_cast<size_t>(done) * kDynamicSectorBytes;
        uint32_t code = ReadMember(piece.u32Parity, sector, pDest, n);
        if (code != win32::kSuccess)
            return code;
        size_t bytes = static_cast<size_t>(n) * kDynamicSectorBytes;
        // The parity XORed with the row's other data units leaves the wanted unit; with two
        // members there are no others, and the parity alone is the data.
        for (size_t j = 0; j < m_Devices.size(); ++j) {
            if (j == piece.u32Parity || j == piece.u32Member)
                continue;
            code = ReadMember(j, sector, pScratch, n);
            if (code != win32::kSuccess)
                return code;
            for (size_t b = 0; b < bytes; ++b)
                pDest[b] ^= pScratch[b];
        }
        done += n;
    }
    return win32::kSuccess;
}

uint32_t KRaid5VolumeIO::ReadSectors(uint64_t u64FirstSector, void* pBuffer, uint32_t u32Count)
{
    uint32_t stripe = m_VolumeInfo.u32StripeSize;
    if (!HasAllMembers() || m_Devices.size() < 2 || stripe == 0)
        return win32::kFunctionFailed;
    auto members = static_cast<uint32_t>(m_Devices.size());
    auto* pOut = static_cast<uint8_t*>(pBuffer);
    KBuffer scratch;   // allocated at the first rebuild of the call
    // No later piece exceeds the stripe or the count at entry, so one buffer serves every rebuild
    // of the call.
    uint32_t scratchSectors = std::min({stripe, u32Count, kMaxScratchSectors});
    while (u32Count > 0) {
        tagRaid5Piece piece = MapRaid5Piece(u64FirstSector, u32Count, stripe, members);
        // Past the end of the data member's extent lies no volume to rebuild.
        if (!InExtent(piece.u32Member, piece.u64MemberSector, piece.u32Count))
            return win32::kFunctionFailed;
        uint32_t code = ReadMember(piece.u32Member, piece.u64MemberSector, pOut, piece.u32Count);
        if (code != win32::kSuccess) {
            if (scratch.GetBuffer() == nullptr && scratch.Alloc(scratchSectors * kDynamicSectorBytes) == nullptr)
                return win32::kNotEnoughMemory;
            code = Rebuild(piece, pOut, scratch.GetBuffer(), scratchSectors);
            if (code != win32::kSuccess)
                return code;
        }
        AdvancePiece(pOut, u64FirstSector, u32Count, piece.u32Count);
    }
    return win32::kSuccess;
}

bool KRaid5VolumeIO::Open(const tagVolumeInfo& info, uint32_t u32Index)
{
    // A failed base Open leaves m_Devices empty, so nothing answers below and the result is false.
    KSpannedVolumeIO::Open(info, u32Index);
    size_t answering = 0;
    for (IDeviceIO* pDevice : m_Devices) {
        tagDeviceGeometry geometry;
        if (pDevice->GetGeometry(geometry) == win32::kSuccess)
            ++answering;
    }
    return answering >= 2 && answering + 1 >= m_Devices.size();
}
