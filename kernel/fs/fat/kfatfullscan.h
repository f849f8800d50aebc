// The full scan of the FAT reader, over its volume-reading core: boot sectors, directory starts and directory
// sectors found among all the volume's sectors, candidates matched, inferred, completed and ordered, and the listing
// of one candidate from the directory sectors the scan recorded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kernel/fs/fat/kfatvolumereader.h"
#include "kernel/fs/fat/tagfatfsinfo.h"

class KFatFullScan : public KFatVolumeReader {
public:
    // The full scan. Every sector of the volume is looked at for a FAT12, FAT16 or FAT32 boot sector (a candidate
    // file system, whose root directory is counted at once), a directory start (a "." and a ".." entry, matched
    // by its cluster number to the candidates with that data start and cluster size, or else giving inferred
    // FAT32 candidates, one per cluster size), and other sectors that look like directory entries. Directory
    // sectors are recorded as hits for the candidate listing; the entries of a directory cluster that a "." start
    // matched are counted for its candidates.
    //
    // Begin forgets what an earlier pass found (16 without a volume or bytes per sector). ScanFS takes the
    // sectors of one chunk, in ascending order from chunk to chunk (17 without a volume or bytes per sector). End
    // completes the inferred candidates (size from the highest cluster their entries use, FAT12 or FAT16 when they
    // have more than two root subfolders), drops those that two "." starts do not support and the boot-sector
    // candidates that nothing matched, and orders the rest by folders, then files matched, both descending (ties
    // in the order found).
    uint32_t Begin_ScanFS() override;
    uint32_t ScanFS(tagScanCounters* pCounters, uint64_t u64FirstSector, const uint8_t* pData,
                    uint32_t u32SectorCount) override;
    uint32_t End_ScanFS() override;
    bool GetFsInfoCount(uint32_t* pCount) override;

    // What one full scan keeps at most. Past these, boot sectors and "." starts are still counted and matched,
    // but make no new candidates, and directory sectors are no longer recorded.
    static constexpr uint32_t kMaxBootCandidates = 1u << 16;
    static constexpr uint32_t kMaxInferredCandidates = 1u << 16;
    static constexpr size_t kMaxDirHits = size_t{1} << 24;

    // The boot-sector test of the full scan for one FAT type (kFsFat12, kFsFat16 or kFsFat32): the first 512 bytes
    // of the sector at volume position u64Position, with this type's type text and plausible fields, whose root
    // directory and end lie inside the volume. Fills c (with bReadLabel, the label read from the root directory)
    // and returns true when it is accepted.
    bool ParseCandidateBootSector(int32_t nFsCode, uint64_t u64Position, const uint8_t* pSector, tagFatFsInfo& c,
                                  bool bReadLabel = true) const;
    // The date test of the full scan: a long-name entry passes; else the modification stamp must be a real date
    // and time, so must the creation stamp unless its date or time is 0, and attribute bit 0x40 must be clear.
    static bool IsValidEntryDate(const uint8_t* pEntry);
    // Counts the entries of a directory sector (up to the first whose first byte is 0) for candidate c: files
    // matched and score for each valid file entry (and the counters' file entries), the highest cluster end for
    // every valid short entry.
    void TallyDirSector(tagScanCounters& counters, tagFatFsInfo& c, const uint8_t* pEntries, uint64_t u64Count) const;
    // The directory test of the full scan on one sector: several valid entries, at least half of those before the
    // end mark, the first among them; or one valid file entry of a plausible size alone.
    bool LooksLikeDirSector(const uint8_t* pSector) const;

    std::vector<tagFatFsInfo>& GetFsInfoArray() { return m_FsInfoArray; }
    std::vector<tagFatDirHit>& GetDirHits() { return m_DirHits; }

protected:
    // Candidate index's first 165 bytes.
    bool FsInfoAt(size_t index, tagFsInfo& out) const override;
    // Forgets the candidates, the hits and the scan's position.
    void ForgetScan();
    // Lists candidate nIndex (LoadFileSystem with an index of the full scan).
    uint32_t LoadCandidateFileSystem(int32_t nIndex);
    // The file-system fields from a candidate, its FAT loaded when it has one, and a root directory area placed
    // before the data start when the candidate does not know it. False for fields that no scan gives.
    bool SetBootInfoFromFsInfo(const tagFatFsInfo& c);
    // The candidate listing: root nodes, the directory hits that belong to the candidate, then its two passes.
    uint32_t ListCandidate(const tagFatFsInfo& c);
    struct CandidateScope;
    struct CandidateWalk;
    // The candidate's layout as the listing needs it, from the file-system fields set for it.
    CandidateScope ScopeOfCandidate() const;
    // How many directory hits belong to the candidate, and the first and last of them.
    uint64_t FindCandidateHits(const CandidateScope& scope, size_t& first, size_t& last) const;
    // The passes: false when the listing ends there (result 8 when a node cannot be allocated, else 0).
    bool WalkStartedDirs(const CandidateScope& scope, CandidateWalk& walk, uint32_t& u32Result);
    bool ListUnreachedDirClusters(const CandidateScope& scope, CandidateWalk& walk, uint32_t& u32Result);
    // One directory of the candidate listing from sector u64Sector: a cluster and its chain, or with bRootSector
    // one sector of a root directory area. False when a node cannot be allocated.
    bool WalkCandidateDir(uint64_t u64Sector, uint32_t u32ParentId, bool bDotStart, bool bRootSector,
                          std::vector<uint8_t>& buffer, KBitmap& visited);
    bool AddMadeUpFolder(uint32_t u32Cluster, uint32_t& u32Counter);

    // The full scan's steps for one sector at volume position p.
    bool ScanBootSector(tagScanCounters& counters, uint64_t p, const uint8_t* pSector);
    void ScanDotStart(tagScanCounters& counters, uint64_t p, const uint8_t* pSector);
    // Appends a candidate found from a boot sector and counts its root directory; false at the cap.
    bool AddBootCandidate(tagScanCounters& counters, const tagFatFsInfo& c);
    bool IsKnownBootCandidate(const tagFatFsInfo& c) const;
    // The first candidate with this data start and cluster size, or -1.
    int64_t FindCandidate(uint64_t u64DataStart, uint32_t u32SectorsPerCluster) const;
    void IndexCandidate(uint32_t u32Index);
    void AddHit(uint64_t p, uint32_t u32Cluster, bool bDotStart);
    // Forgets the scan's position (the last "." start and the candidates it matched) and its look-up tables.
    void ForgetScanPosition();

    std::vector<tagFatFsInfo> m_FsInfoArray;
    std::vector<tagFatDirHit> m_DirHits;
    // The hits came from a saved state, which keeps the low 32 bits of their sectors: a listing places each hit
    // relative to its candidate.
    bool m_bHitsLowBitsOnly = false;
    std::vector<uint32_t> m_DotMatches;
    uint64_t m_u64LastDotSector = ~0ULL;
    // The scan's look-ups: the first candidate by (data start, cluster size); the boot-sector candidates in the
    // order found; how many candidates were inferred.
    std::unordered_map<uint64_t, uint32_t> m_CandidateIndex;
    std::vector<uint32_t> m_BootCandidates;
    // Candidates read from one FAT32 boot sector twice: where it lies, and as a backup 6 sectors before.
    std::vector<std::pair<uint32_t, uint32_t>> m_BackupPairs;
    uint32_t m_u32InferredCount = 0;
    std::vector<uint8_t> m_ScanReadBuffer;
};
