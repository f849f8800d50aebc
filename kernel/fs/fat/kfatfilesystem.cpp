/*
 * Resets the FAT reader, chooses which file system a listing reads, and moves the reader's state
 * to and from a storage stream. The stream has no field tags: Save and Load must handle the same
 * fields in the same order and widths, with the node table last. A load replaces everything held
 * before, and the volume has to be attached again before a listing can run.
 */
#include "kernel/fs/fat/kfatfilesystem.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "kernel/base/kstoragestream.h"
#include "kernel/fs/fat/kfatinternal.h"
#include "platform/win32error.h"

using namespace fat::detail;

KFatFileSystem::KFatFileSystem()
{
    Reset();
}

KFatFileSystem::~KFatFileSystem()
{
    Reset();
}

void KFatFileSystem::Reset()
{
    ResetReader();
    ForgetScan();
}

uint32_t KFatFileSystem::LoadFileSystem(int32_t nCandidate)
{
    if (m_u32BytesPerSector == 0 || m_pVolumeIO == nullptr)
        return win32::kInvalidParameter;
    // Boot fields left from an earlier listing are cleared before either path fills them. Negative
    // indexes other than -1 go to the candidate path, which rejects them.
    ResetBootInfo();
    return nCandidate == -1 ? LoadVolumeFileSystem() : LoadCandidateFileSystem(nCandidate);
}

// ---- saved state

uint32_t KFatFileSystem::Save(IStorageManager* pStorage)
{
    KStorageWriter w(pStorage);
    // Each variable-length block is preceded by its element count, which is how Load finds where
    // the next field begins.
    w.U32(static_cast<uint32_t>(m_FsInfoArray.size()));
    for (const tagFatFsInfo& info : m_FsInfoArray) {
        uint8_t bytes[tagFatFsInfo::kSize];
        info.Encode(bytes);
        w.Bytes(bytes, sizeof bytes);
    }
    w.U32(static_cast<uint32_t>(m_DirHits.size()));
    for (const tagFatDirHit& hit : m_DirHits) {
        uint8_t bytes[tagFatDirHit::kSize];
        hit.Encode(bytes);
        w.Bytes(bytes, sizeof bytes);
    }
    w.U32(m_u32SectorsPerCluster);
    w.U32(m_u32FatSectors);
    w.U64(m_s64FirstFatSector);
    w.U64(m_s64SecondFatSector);
    w.U64(m_s64RootDirSector);
    w.U32(m_u32RootDirSectors);
    w.U64(m_s64DataStart);
    w.U64(m_s64LastSector);
    w.U32(m_u32ClusterLimit);
    w.U32(m_u32FsCode);
    w.U32(static_cast<uint32_t>(m_Fat.size()));
    w.Bytes(m_Fat.data(), m_Fat.size());
    w.U8(m_u8LastLfnFirstByte);
    for (const auto& slot : m_LfnParts)
        for (char16_t unit : slot)
            w.U16(unit);
    w.U32(m_u32LfnCount);
    char name[kSavedNameBytes] = {};
    // The last byte is left out of the copy and stays zero from the initializer, so the saved name
    // is terminated even when m_szName fills the whole field.
    std::memcpy(name, m_szName, sizeof name - 1);
    w.Bytes(name, sizeof name);
    if (!w.Ok())
        return 0;
    return m_NodeTable.Save(pStorage);
}

uint32_t KFatFileSystem::Load(IStorageManager* pStorage)
{
    // The loops below append to the candidate and hit lists, so old entries would otherwise mix
    // with the loaded ones.
    Reset();
    KStorageReader r(pStorage);
    bool ok = true;
    try {
        // Records are read one at a time, so a count that the stream does not back costs nothing; past what one
        // scan keeps, records are read and dropped.
        uint32_t n = 0;
        r.U32(n);
        for (uint32_t i = 0; i < n && r.Ok(); ++i) {
            uint8_t bytes[tagFatFsInfo::kSize];
            if (r.Bytes(bytes, sizeof bytes) && i < kMaxBootCandidates + kMaxInferredCandidates)
                m_FsInfoArray.push_back(tagFatFsInfo::Decode(bytes));
        }
        uint32_t m = 0;
        r.U32(m);
        for (uint32_t i = 0; i < m && r.Ok(); ++i) {
            uint8_t bytes[tagFatDirHit::kSize];
            if (r.Bytes(bytes, sizeof bytes) && i < kMaxDirHits)
                m_DirHits.push_back(tagFatDirHit::Decode(bytes));
        }
        // Loaded hits keep only the low 32 bits of their sector, and the listing rebuilds the rest
        // from the candidate's lowest sector. With a lowest sector of 0x100000010, a stored 0x20
        // becomes 0x100000020.
        m_bHitsLowBitsOnly = true;
        r.U32(m_u32SectorsPerCluster);
        r.U32(m_u32FatSectors);
        r.U64(m_s64FirstFatSector);
        r.U64(m_s64SecondFatSector);
        r.U64(m_s64RootDirSector);
        r.U32(m_u32RootDirSectors);
        r.U64(m_s64DataStart);
        r.U64(m_s64LastSector);
        r.U32(m_u32ClusterLimit);
        r.U32(m_u32FsCode);
        uint32_t fatLength = 0;
        r.U32(fatLength);
        // The FAT grows with the bytes that arrive, never ahead of them.
        for (uint64_t done = 0; done < fatLength && r.Ok();) {
            // The last piece is cut to what remains: a length of two and a half times
            // kFatReadBytes takes two full reads and one half read.
            const size_t piece = static_cast<size_t>(std::min<uint64_t>(kFatReadBytes, fatLength - done));
            m_Fat.resize(static_cast<size_t>(done) + piece);
            r.Bytes(m_Fat.data() + done, piece);
            done += piece;
        }
        r.U8(m_u8LastLfnFirstByte);
        for (auto& slot : m_LfnParts)
            for (char16_t& unit : slot) {
                uint16_t v = 0;
                r.U16(v);
                unit = v;
            }
        r.U32(m_u32LfnCount);
        if (m_u32LfnCount > kLfnSlots)
            m_u32LfnCount = 0;
        r.Bytes(m_szName, kSavedNameBytes);
        m_szName[kSavedNameBytes - 1] = 0;
        m_u32NameLength = kSavedNameBytes;
        ok = r.Ok();
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // Both a short stream and a failed allocation end here, so a partly filled state is never
    // kept.
    if (!ok) {
        Reset();
        return 0;
    }
    return m_NodeTable.Load(pStorage);
}
