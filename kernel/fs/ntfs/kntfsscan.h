// The full scan of NTFS: every sector of the volume is looked at for an NTFS boot sector, a FILE record and an INDX
// block; boot sectors and stray $MFT records become candidate partitions, records and index entries become keys;
// at the end the keys score the candidates and rebuild partitions that nothing else names any more. The scan reads
// the candidates' $MFT records through a geometry of its own (its volume-reading core), so that a pass leaves the
// reader's listing as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "contract/rawcontract.h"
#include "kernel/base/iprogress.h"
#include "kernel/base/kbuffer.h"
#include "kernel/base/lereader.h"
#include "kernel/fs/ifilesystem.h"
#include "kernel/fs/ntfs/kntfsindexkeys.h"
#include "kernel/fs/ntfs/kntfsvolume.h"
#include "kernel/fs/ntfs/ksectorindex.h"
#include "kernel/fs/ntfs/tagntfsfilerecord.h"
#include "kernel/fs/ntfs/tagntfsfsinfo.h"
#include "kernel/fs/streamvector.h"

// The sectors of a run list, for asking quickly whether one of its real runs holds a sector (the runs sorted by
// their first sector, with the furthest end reached so far, so that overlapping runs answer right too).
class KSectorRunSet {
public:
    KSectorRunSet() = default;
    explicit KSectorRunSet(const StreamVector& runs);
    bool Holds(uint64_t u64Sector) const;

private:
    struct Run {
        uint64_t u64First;
        uint64_t u64End;       // one past the last sector
        uint64_t u64ReachEnd;  // the largest end of this run and every run sorted before it
    };
    std::vector<Run> m_Runs;
};

class KNtfsScan : public KNtfsVolume {
public:
    // The candidates it finds go to candidates (the reader's, which it offers and saves); the end of a pass tells
    // progress that it is alive.
    KNtfsScan(std::vector<tagNtfsFsInfo>& candidates, IProgress_Server& progress);
    KNtfsScan(const KNtfsScan&) = delete;
    KNtfsScan& operator=(const KNtfsScan&) = delete;

    // The volume scanned, its sector size and its length.
    void Attach(IVolumeIO* pVolume, uint32_t u32BytesPerSector, uint64_t u64TotalSectors);
    // Begin forgets the candidates, keys and carried record of an earlier pass; Scan examines every sector of the
    // buffer for an NTFS boot sector, a FILE record and an INDX block (records that run past the buffer's end are
    // completed from the next one); End credits the FILE keys to the candidates, rebuilds partitions from records
    // that no candidate holds, orders, sizes and filters the candidates, and frees the keys. 16 (begin) and 17
    // (each buffer) without a volume or bytes per sector, else 0. The buffer is only read.
    uint32_t Begin();
    uint32_t Scan(tagScanCounters* pCounters, uint64_t u64FirstSector, const uint8_t* pData, uint32_t u32SectorCount);
    uint32_t End();
    // Frees the keys and the carried record.
    void FreeScanState();

    // Keys kept by one pass, of FILE records and of index entries each; beyond that they are no longer collected.
    static constexpr size_t kMaxScanKeys = size_t{1} << 24;
    // The bytes that the index entries' keys may take (16 bytes a key, and 16 a block they came from).
    static constexpr size_t kMaxIndexKeyBytes = size_t{256} << 20;
    // Candidates kept by one pass; boot sectors and $MFT records found beyond that are counted and dropped.
    static constexpr size_t kMaxScanCandidates = 4096;
    // The largest INDX block the scan accepts (a real one is 4 KiB), and so the longest record it carries.
    static constexpr uint32_t kMaxIndexBlockBytes = 65536;

    // An NTFS boot sector at volume sector s into a candidate, with the $MFT's runs from its record 0 or its
    // mirror copy when either reads well (its clusters, records and size in this volume's sectors). False when the
    // sector is not an NTFS boot sector whose sectors and clusters this volume's sectors can hold.
    bool CheckBootSectorForScan(uint64_t u64Sector, const uint8_t* pBoot, tagNtfsFsInfo* pCandidate);
    // The tests of the boot sector alone (its type text, 512 to 4096 bytes per sector, a power of two sectors per
    // cluster).
    static bool IsScanBootSector(const uint8_t* pBoot);
    // A found FILE record (fixups applied, of its allocated size) at sector s: keyed, and when it is a $MFT or
    // $MFTMirr record outside every candidate, the candidate it points to.
    bool OnFoundFileRecord(uint64_t u64Sector, const uint8_t* pRecord);
    // The key and name (when pName is given) of a FILE record; false when it has no usable $FILE_NAME.
    bool ParseFoundFileRecord(const uint8_t* pRecord, tagNtfsFileRecord* pKey, std::string* pName);
    // Sectors per cluster from a ratio of sectors to clusters: the next power of two from 1 to 128.
    static uint32_t RoundClusterFactor(double x);
    // An INDX block of size bytes: magic, sizes, VCN below 10,001, update sequence and the fixup words of the
    // strides that size holds. checkOnly: nothing more, so a block cut by the end of a buffer passes on what it
    // holds; otherwise the whole block must be there, and the fixups are applied.
    static bool CheckIndexRecord(uint8_t* pBlock, uint32_t u32Size, bool bCheckOnly);
    static bool CheckIndexRecordOnly(const uint8_t* pBlock, uint32_t u32Size);
    // Keys every entry of a checked INDX block at sector s, up to the first that ParseIndexEntry refuses or until
    // the index keys reach their bounds.
    bool OnFoundIndexRecord(uint64_t u64Sector, const uint8_t* pBlock);
    // One index entry (bytes up to the end of the block's entries) into a key; false for an entry shorter than
    // 84 bytes, one whose name does not fit, or one of records 0 to 8 without that record's name.
    static bool ParseIndexEntry(LeReader entry, tagNtfsFileRecord* pKey, uint64_t u64Vcn);
    // Numbers the keys at the positions given (ascending sector order) that have no record number, from their
    // distances to numbered ones at 2 sectors per record, then mends numbers that break the sequence.
    void RegroupFileRecord(const std::vector<uint32_t>& positions);
    // A partition at first sector from the keys around the anchor (positions[anchor]) whose numbers agree with
    // their distances: its counts, highest cluster and a $MFT run list over those records. False when the
    // anchor stands alone or spc is below 1.
    bool BuildPartitionFromRecords(uint64_t u64FirstSector, int32_t nSectorsPerCluster, size_t anchor,
                                   const std::vector<uint32_t>& positions, tagNtfsFsInfo* pCandidate);

    // The keys of the pass so far (emptied by End).
    std::vector<tagNtfsFileRecord>& GetScanFileKeys() { return m_NtfsFileRecord; }
    KNtfsIndexKeys& GetScanIndexKeys() { return m_NtfsFileRecordFromIndex; }

private:
    void FinishCarry(uint64_t u64Sector);
    void StartCarry(const uint8_t* pSector, uint32_t u32Length);
    void OnWholeRecord(uint64_t u64Sector, const uint8_t* pRecord, uint32_t u32Length, bool bIndex);
    bool AddScanCandidate(tagNtfsFsInfo&& candidate);
    void SetCandidateLabel(tagNtfsFsInfo& candidate, uint64_t u64MftSector, uint64_t u64MirrorSector);
    bool IsInsideCandidate(uint64_t u64Sector) const;
    // The volume sector of the candidate's $MFTMirr: from its boot sector, else from its $MFT's record 1; all ones
    // when neither tells.
    uint64_t CandidateMirrorSector(const tagNtfsFsInfo& candidate);
    // Drops the candidates inferred from a $MFT record that is only the mirror copy of another candidate's. May
    // throw std::bad_alloc before it changes anything.
    void DropMirrorCandidates();
    void AddKey(std::vector<tagNtfsFileRecord>& keys, const tagNtfsFileRecord& key);
    // A record number that the volume can hold (0 up to half its sectors); others are taken as unknown.
    bool IsPlausibleRecordNumber(int64_t n) const;
    void RebuildPartitions(const std::vector<uint32_t>& orphans, const std::vector<uint32_t>& entries);
    // The steps of the pass's end: candidates without a record size get the default and mirror copies go; every
    // FILE key is credited to the candidates that hold its sector (the keys no candidate holds, and the index
    // entries that name them, are gathered by position); the candidates are ordered by what was credited, and
    // sized where their own size does not fit the volume.
    void PrepareCandidates();
    void CreditKey(const tagNtfsFileRecord& key, tagNtfsFsInfo& candidate) const;
    void CreditKeys(std::vector<uint32_t>& orphans, std::vector<uint32_t>& entries);
    void OrderCandidates();
    void SizeCandidates();


    std::vector<tagNtfsFsInfo>& m_NtfsFsInfoArray;
    IProgress_Server& m_Progress;
    KBuffer m_CarryBuffer;
    uint32_t m_u32CarryBytes = 0;
    // The scan's keys, and the length of the record being carried into the next buffer (0: none).
    std::vector<tagNtfsFileRecord> m_NtfsFileRecord;
    KNtfsIndexKeys m_NtfsFileRecordFromIndex{kMaxScanKeys, kMaxIndexKeyBytes};
    uint32_t m_u32CarryLength = 0;
    // A record that lies whole in a scan buffer is copied here to get its fixups (the buffer is shared).
    KBuffer m_ScanRecord;
    // The sectors of every candidate's $MFT runs together, during a pass.
    KSectorUnion m_CandidateSectors;
    // INDX blocks are walked once: a sector before this one lies inside a block already walked.
    uint64_t m_u64IndexWalkedEnd = 0;
    // Runs decoded while keying a record (kept, so that keying allocates nothing once it has grown).
    StreamVector m_ScanRuns;
};
