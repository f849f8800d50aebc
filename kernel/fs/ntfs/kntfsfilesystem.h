// The NTFS reader: lists a volume's own NTFS (or a candidate of a full scan) from its MFT, live and deleted records
// alike, links the list into a tree, and gets a file's data out: plain, resident, sparse, fragmented, through an
// attribute list, compressed (LZNT1) or encrypted (the raw export layout).
//
// Everything read from the disk is untrusted: the $MFT is one byte stream over its runs (record r at byte r times
// the record size, so a record may straddle two runs), record and index-block sizes are 512 to 4096 bytes, run
// lists are decoded inside their attribute, values are used only when they hold the fields read from them, and
// every count is bounded by what the volume can hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/fs/kfilesystembase.h"
#include "kernel/base/kbuffer.h"
#include "kernel/fs/kfilenode.h"
#include "kernel/base/lereader.h"
#include "kernel/fs/streamvector.h"
#include "kernel/fs/ntfs/kntfsindexkeys.h"
#include "kernel/fs/ntfs/ksectorindex.h"
#include "kernel/fs/ntfs/tagntfsfilerecord.h"
#include "kernel/fs/ntfs/tagntfsfsinfo.h"

namespace plat {
class OutFile;
}

// One entry of an $ATTRIBUTE_LIST: where one attribute (or one extent of a non-resident one) of a file lies.
struct tagNtfsListEntry {
    uint32_t u32Type = 0;
    uint16_t u16NameLength = 0;   // in UTF-16 units
    uint64_t u64LowestVcn = 0;    // the first cluster of the attribute that this extent holds
    uint32_t u32Record = 0;       // the MFT record that holds it (low 32 bits of the reference)
    uint16_t u16AttributeId = 0;  // its instance number in that record
};

// The unnamed $DATA of a file, gathered from its base record and, through its attribute list, its extension
// records: either a resident value, or runs (in volume sectors) in cluster order with sparse gaps where an
// extent is missing.
struct tagNtfsDataStream {
    bool bFound = false;
    bool bResident = false;
    std::vector<uint8_t> Value;       // resident value
    StreamVector Runs;                // non-resident runs
    uint64_t u64DataSize = 0;         // non-resident: the data size of the first extent, cut to its allocated size
    uint16_t u16Flags = 0;            // attribute flags of the first extent (compressed 0x0001, encrypted 0x4000)
    uint16_t u16CompressionUnit = 0;  // compression-unit exponent of the first extent
    uint64_t u64EfsRecord = ~0ULL;    // the record that holds the $EFS attribute, when the list names one
};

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

class KNtfsFileSystem : public KFileSystemBase {
public:
    // Bytes of the MFT read-ahead window.
    static constexpr uint32_t kCacheBytes = 64512;
    // An attribute list longer than this is not read (a real one holds an entry per extent and is far shorter).
    static constexpr uint64_t kMaxAttributeListBytes = 1 << 20;
    // The longest $EFS value that an encrypted file's export takes.
    static constexpr uint32_t kMaxEfsValueBytes = 65536 - 66;
    static constexpr uint64_t kUnknownSector = ~0ULL;

    KNtfsFileSystem();
    ~KNtfsFileSystem() override;
    KNtfsFileSystem(const KNtfsFileSystem&) = delete;
    KNtfsFileSystem& operator=(const KNtfsFileSystem&) = delete;

    // Saved state: the geometry, the $MFT's runs, the candidates, then the node table. Load resets the reader
    // first (detaching the volume) and returns the node table's result; values that make no sound geometry are
    // kept but make every later read refuse.
    uint32_t Load(IStorageManager* pStorage) override;
    uint32_t Save(IStorageManager* pStorage) override;

    void OnVolumeAttached() override;
    // The full scan (kntfsscan.cpp). Begin_ScanFS forgets the candidates, keys and carried record of an earlier
    // pass; ScanFS examines every sector of the buffer for an NTFS boot sector, a FILE record and an INDX block
    // (records that run past the buffer's end are completed from the next one); End_ScanFS credits the FILE keys
    // to the candidates, rebuilds partitions from records that no candidate holds, orders, sizes and filters the
    // candidates, and frees the keys. 16 (begin) and 17 (each buffer) without a volume or bytes per sector, else
    // 0. The buffer is only read.
    uint32_t Begin_ScanFS() override;
    uint32_t ScanFS(tagScanCounters* pCounters, uint64_t u64FirstSector, const uint8_t* pData,
                    uint32_t u32SectorCount) override;
    uint32_t End_ScanFS() override;
    bool GetFsInfoCount(uint32_t* pCount) override;
    bool FsInfoAt(size_t index, tagFsInfo& out) const override;
    // -1: the volume's own NTFS from its boot sector; else candidate nIndex. 0 (also when cancelled), 8, 87 (no
    // volume, not a usable NTFS, no such candidate) or 1627 (the boot sector cannot be read).
    uint32_t LoadFileSystem(int32_t nIndex) override;
    uint32_t BuildFileTree(KNodeTree* pTree) override;
    // 0; 80 when the target exists (it is left untouched); 87 without a volume; 1627 for a record that is not a
    // file of this reader or whose FILE record cannot be read; 1223 when a plain copy is cancelled; 8 out of
    // memory; else the system's code of the failed step.
    uint32_t SaveFile(const tagFileNode* pRecord, const std::string& strPath) override;
    // A stream over a plain or resident file's data; null without a volume, for folders, and for compressed or
    // encrypted non-resident data.
    IOutStream* OpenStream(const tagFileNode* pRecord) override;

    // Restores every member to its state after construction (the volume detached).
    void Reset();

    // The $MFT's runs from its record 0 at sector: the record must pass the full record check, be named "$MFT"
    // and hold a non-resident $DATA. The data size of that $DATA is written to pDataSize when given.
    bool GetMFTRange(uint64_t s64MFTAddress, StreamVector* pRuns, uint64_t* pDataSize = nullptr);
    // Mapping pairs into runs of volume sectors (this reader's sectors per cluster and partition start). False,
    // and no runs, for a field wider than 4 bytes, a pair that runs past the given length, or a cluster number
    // that leaves the volume's range.
    bool DecodeDataRuns(const uint8_t* pPairs, uint32_t u32Length, StreamVector* pRuns);
    static bool DecodeDataRuns(LeReader pairs, uint32_t u32SectorsPerCluster, uint64_t u64PartitionStart,
                               StreamVector& runs);

    // Record addressing over the $MFT as one byte stream. RecordToSector: the volume sector where record r
    // starts (all ones when the runs do not reach it); SectorToRecord: the record that holds a volume sector (all
    // ones when no run holds it); GetRecordCount: the records the runs hold, bounded by the $MFT's data size when
    // known and by the volume.
    uint64_t RecordToSector(uint32_t u32Record) const;
    uint32_t SectorToRecord(uint64_t u64Sector) const;
    uint32_t GetRecordCount() const;
    // Record r into out (one record's bytes) through the read-ahead window. 0; 87 without a volume or geometry;
    // 1627 when the runs do not reach it; else the volume's read code. A record in a sparse run reads as zeros.
    uint32_t ReadFileRecord(uint32_t u32Record, uint8_t* pOut);
    // The same without the window (the record's sectors only).
    uint32_t ReadFileRecordDirect(uint32_t u32Record, uint8_t* pOut);

    // A FILE record that CheckFileRecord has accepted (fixups applied), of one record's size, into a node and
    // its name; the sequence number of the chosen name's parent reference goes to pParentSequence when given.
    // False: the record is not listed (no usable $FILE_NAME).
    bool ParseFileRecord(const uint8_t* pRecord, uint32_t u32Record, std::string& strName, tagNtfsFileNode* pNode,
                         uint16_t* pParentSequence = nullptr);
    // UTF-16LE to UTF-8, "_" for what cannot be converted; a name that could leave its folder as a path part is
    // made safe: "/" and NUL become "_", and "", "." and ".." become "_", "_" and "__".
    static bool UnicodeToString(const uint8_t* pText, int32_t nLength, std::string& strOut);
    // Node 0 (the root, named after the volume) and node 1 ("Lost Files").
    bool CreateRootNodes(bool bFromVolume, uint64_t u64Sectors);

    // The gathered unnamed $DATA of a checked base record (0, or 1627 when an extension record is damaged).
    uint32_t GatherData(const uint8_t* pBase, uint32_t u32BaseRecord, tagNtfsDataStream& out);
    // The entries of a record's $ATTRIBUTE_LIST (resident, or read through its runs); false when it has none or
    // it cannot be read.
    bool ReadAttributeList(const uint8_t* pRecord, std::vector<tagNtfsListEntry>& entries);

    // The 512-byte header of block index (65,536 bytes of data each) of an encrypted file's import layout, for
    // length bytes of data; returns the bytes stored after it (the length rounded up to 512).
    static uint32_t EncodeEfsBlockHeader(uint8_t* pOut, uint64_t u64Index, uint32_t u32Length);

    // ---- The full scan's steps (kntfsscan.cpp) ----

    // Keys kept by one pass, of FILE records and of index entries each; beyond that they are no longer collected.
    static constexpr size_t kMaxScanKeys = size_t{1} << 24;
    // The bytes that the index entries' keys may take (16 bytes a key, and 16 a block they came from).
    static constexpr size_t kMaxIndexKeyBytes = size_t{256} << 20;
    // Candidates kept by one pass; boot sectors and $MFT records found beyond that are counted and dropped.
    static constexpr size_t kMaxScanCandidates = 4096;
    // The largest INDX block the scan accepts (a real one is 4 KiB), and so the longest record it carries.
    static constexpr uint32_t kMaxIndexBlockBytes = 65536;

    // An NTFS boot sector at volume sector s into a candidate, with the $MFT's runs from its record 0 or its
    // mirror copy when either reads well. False when the sector is not an NTFS boot sector of 512-byte sectors.
    bool CheckBootSectorForScan(uint64_t u64Sector, const uint8_t* pBoot, tagNtfsFsInfo* pCandidate);
    // The tests of the boot sector alone (its type text, 512 bytes per sector, a power of two sectors per cluster).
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

    // The keys of the pass so far (emptied by End_ScanFS).
    std::vector<tagNtfsFileRecord>& GetScanFileKeys() { return m_NtfsFileRecord; }
    KNtfsIndexKeys& GetScanIndexKeys() { return m_NtfsFileRecordFromIndex; }

    KNtfsFileNode& GetNodeTable() { return m_NodeTable; }
    const StreamVector& GetMftRuns() const { return m_MftRuns; }
    uint32_t GetBytesPerSector() const { return m_u32BytesPerSector; }
    uint32_t GetSectorsPerCluster() const { return m_u32SectorsPerCluster; }
    uint32_t GetSectorsPerRecord() const { return m_u32SectorsPerRecord; }
    uint32_t GetSectorsPerIndex() const { return m_u32SectorsPerIndex; }
    uint64_t GetVolumeTotalSectors() const { return m_s64VolumeTotalSector; }
    uint64_t GetPartitionStart() const { return m_s64PartitionStart; }
    std::vector<tagNtfsFsInfo>& GetCandidates() { return m_NtfsFsInfoArray; }

private:
    // Scan steps (kntfsscan.cpp).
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
    void FreeScanState();

    uint32_t LoadVolumeFileSystem();
    uint32_t LoadCandidateFileSystem(uint32_t u32Index);
    uint32_t ParseBootSector(const uint8_t* pSector);
    // The record loop over the $MFT that the geometry and runs describe.
    void ListRecords();
    // Records whose parent reference names an earlier use of the parent's record (its sequence number differs)
    // lost their folder: they go to "Lost Files". seen: per record number, 0 when it was not read, else
    // kSeenRecord, kSeenInUse and its sequence number; parents: per node, its parent reference's sequence number.
    void OrphanStaleParents(const std::vector<uint32_t>& seen, const std::vector<uint16_t>& parents);
    static constexpr uint32_t kSeenRecord = 0x10000;
    static constexpr uint32_t kSeenInUse = 0x20000;
    void SetMftRuns(const StreamVector& runs, uint64_t u64DataSize);
    // Sectors per cluster, per record and the bytes per sector make a volume this reader can read.
    bool IsGeometrySound() const;
    uint32_t RecordBytes() const { return m_u32SectorsPerRecord * m_u32BytesPerSector; }
    // The run that holds stream sector s of the $MFT (the index into m_MftRuns), or -1.
    int64_t FindMftRun(uint64_t u64StreamSector) const;
    // count sectors of the $MFT from stream sector first, run by run (sparse ones as zeros).
    uint32_t ReadMftSectors(uint64_t u64StreamSector, uint32_t u32Count, uint8_t* pOut);

    // A record of the file whose base record is given: the base itself, or the checked extension record that
    // names it as its base. Null when it cannot be read or is not that file's.
    const uint8_t* LoadListedRecord(uint32_t u32Record, const uint8_t* pBase, uint32_t u32BaseRecord,
                                    KBuffer& buffer, uint32_t& u32Loaded);
    // The FILE record of a node: by its id through the $MFT's runs when they place it at the node's sector, else
    // the sectors at the node's record sector; checked with its fixups applied. 0, 1627 or a read code.
    uint32_t ReadNodeRecord(const tagNtfsFileNode* pNode, KBuffer& buffer);
    // The bytes of a non-resident attribute's value (at most max bytes); false when they cannot be read.
    bool ReadNonResidentValue(LeReader attribute, uint64_t u64Max, std::vector<uint8_t>& out);

    // Extraction (kntfsextract.cpp).
    // A file whose data is compressed or encrypted (or marked so).
    uint32_t SaveSpecialFile(const tagNtfsFileNode* pNode, const std::string& strPath);
    // size bytes of compressed data, unit by unit: a unit's real sectors are gathered across its fragments and
    // decompressed; a unit with no sparse part is stored as it is; every unit gives exactly its size. 0, 1223
    // when cancelled, 8, or the code of a failed write.
    uint32_t CopyCompressed(plat::OutFile& file, const tagNtfsDataStream& data, uint64_t u64Size);
    // The export header and the $EFS value of an encrypted file; the value's length goes to u32EfsLength.
    uint32_t WriteEfsHeader(plat::OutFile& file, const tagNtfsFileNode* pNode, const uint8_t* pBase,
                            const tagNtfsDataStream& data, uint32_t& u32EfsLength);
    // From the export written at the target path, the import layout in a new file beside it ("%s.$EFS", or a
    // numbered name when that one exists). False when it cannot be written.
    bool SaveEncryptedFile(const tagNtfsFileNode* pNode, const std::string& strPath, plat::OutFile& intermediate,
                           uint32_t u32EfsLength);

    uint64_t m_s64VolumeTotalSector = 0;
    KNtfsFileNode m_NodeTable;
    uint32_t m_u32CacheCount = 0;
    uint32_t m_u32CacheFirst = 0;
    uint32_t m_u32SectorsPerCluster = 1;
    uint32_t m_u32SectorsPerRecord = 2;
    uint32_t m_u32SectorsPerIndex = 0;
    StreamVector m_MftRuns;
    uint64_t m_s64PartitionStart = 0;
    uint64_t m_s64PartitionSectors = 0;
    std::vector<tagNtfsFsInfo> m_NtfsFsInfoArray;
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

    // Where each run of m_MftRuns starts in the $MFT's stream of sectors, and the stream's length after the last.
    std::vector<uint64_t> m_MftRunStarts;
    // Bytes of the $MFT's data when its record said so; all ones when unknown.
    uint64_t m_u64MftDataSize = ~0ULL;
    // The read-ahead window of this reader: m_u32CacheCount records from m_u32CacheFirst.
    KBuffer m_RecordCache;
};
